#pragma once

namespace kovrin {

// The program's entry routine: 0 at the end of a normal run and after a
// refused second start (the process exit code is 0 in both cases).
int MAIN(int argc, char** argv);

}  // namespace kovrin
