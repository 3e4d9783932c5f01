#pragma once
// The app's protected credential storage: one store per process, in the home folder's "credentials"
// folder, opened on first use; values never in clear on disk. A store that cannot be read is logged
// once and reads as empty. Main thread only.
#include <optional>
#include <string>

namespace Redizad {

class ProtectedValues final {
public:
    // The stored value of `key`. A plain preference entry of the same key, left by an earlier install, is
    // moved into the store first and deleted (kept, and returned, when the move fails).
    static std::optional<std::string> Read(const char* key);
    // Stores the value; false, with the reason logged, when the store cannot be written.
    static bool Write(const char* key, const std::string& value);
    // Closes the store, so the next use opens it afresh (tests that restart the engine).
    static void ResetForTests();
};

}  // namespace Redizad
