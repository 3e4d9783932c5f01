#pragma once
// The one path to the Android plug-in. On the desktop and in tests there is no plug-in: the device
// identifier is empty (so callers ask again later) and the build code is the package's own.
#include <string>

namespace Redizad {

class AppCallJava final {
public:
    static std::string GetDeviceUID();
    static int GetAppBuildCode();
};

}  // namespace Redizad
