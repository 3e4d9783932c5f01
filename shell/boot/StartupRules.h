#pragma once
// Two start-up rules shared by the boot sequence and the update screen (whose VersionUpdater statics
// of the same names forward here): whether the shipped packages must be unpacked with force, and the
// one-time letterboxing of the main camera.
namespace Redizad::StartupRules {

inline constexpr const char* PrefVersion = "_PrefVersion_";
inline constexpr const char* PrefExtractFileVersion = "_ExtractFileVersio_";

// True when the build code stored under "_PrefVersion_" is lower than the app's, or else the value
// under "_ExtractFileVersio_" is lower than the configuration's extraction version. A fresh install
// has 0 under both and is forced.
bool IsForceCopy();

// First call per process only: when the screen is wider than LocalAppConfig::MinScreenRatio, narrows
// the main camera to a centred strip of LocalAppConfig::TargetScreenRatio.
void AutoFixCameraViewport();

void ResetForTests();

}  // namespace Redizad::StartupRules
