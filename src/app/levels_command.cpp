// `mirendal levels`: placeholder until its tools are built.
#include <iostream>

#include "app/commands.h"

namespace mir::app {

int runLevels(const Args& /*args*/) {
  std::cerr << "mirendal levels: not available yet\n";
  return 2;
}

}  // namespace mir::app
