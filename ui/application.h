// The program on whichever platform backend this build compiles: loads the window hidden,
// runs its load handler and then the event loop until the window is unloaded.
#pragma once

namespace tintmill::ui {

// Returns the program's exit status: 0 after a cancel or No, non-zero after a failure.
int runApplication(int argc, char** argv);

} // namespace tintmill::ui
