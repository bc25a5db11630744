// Ctrl-C (or SIGTERM) during a build: the build stops at its next block and
// fails like any other failure, so that its private work folders go and the
// earlier output stays. A kill that cannot be caught still leaves them.
#pragma once

namespace builder {

void CatchInterrupts();
bool Interrupted();

}  // namespace builder
