#pragma once
// Test-only fault injection in the durable-write layer (AtomicFile.h): simulates a process killed in
// the middle of a batch of writes, deterministically and without a child process.
namespace platform::files {

// Arms the fault: the n-th AtomicFileWriter write from now (1 = the next one) fails, and so does every
// write, open, commit and flush after it, as if the process had died there. A writer that fails this way
// leaves its temporary file behind, as a killed process would. n <= 0 disarms (and clears the trip).
void FailWriteAfter(int n);

// True once an armed fault has fired.
bool WriteFaultTripped();

}  // namespace platform::files

namespace platform::files::detail {
// Counts one write; true when it must fail.
bool FailThisWrite();
// True when the fault has fired (later operations fail too).
bool WritesDead();
}  // namespace platform::files::detail
