// `mirendal play`: placeholder until the backends land.
#include <iostream>

#include "app/commands.h"

namespace mir::app {

int runPlay(const Args& /*args*/) { return 0; }

}  // namespace mir::app
