// `mirendal save`: placeholder until its tools are built.
#include <iostream>

#include "app/commands.h"

namespace mir::app {

int runSave(const Args& /*args*/) {
  std::cerr << "mirendal save: not available yet\n";
  return 2;
}

}  // namespace mir::app
