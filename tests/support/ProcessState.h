#pragma once
// The process-wide state of the platform and the shell, put back as a new process finds it. The common
// fixtures call it before and after every test, so no test sees what another left behind.
namespace rztest {

// Call without an engine running (before one is made, or after it is gone).
void ResetProcessState();

}  // namespace rztest
