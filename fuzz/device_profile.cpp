// Device profiles (the JSON a desktop run or a test host names): `DeviceProfile::FromJsonText`, then
// the bounds every accepted profile must keep, since the engine sizes its screen and the renderer its
// picture by them: sides from 1 to kMaxScreenSide within kMaxScreenPixels, a dpi from 1 to kMaxDpi,
// a safe area inside the screen.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/Device.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::DeviceProfile;
    const auto profile = DeviceProfile::FromJsonText(std::string(rzfuzz::Text(data, size)));
    if (!profile) {
        Check(!profile.error().message.empty());
        return 0;
    }
    const DeviceProfile& p = *profile;
    Check(p.screenWidth >= 1 && p.screenWidth <= DeviceProfile::kMaxScreenSide);
    Check(p.screenHeight >= 1 && p.screenHeight <= DeviceProfile::kMaxScreenSide);
    Check(static_cast<long long>(p.screenWidth) * p.screenHeight <= DeviceProfile::kMaxScreenPixels);
    Check(std::isfinite(p.dpi) && p.dpi >= 1 && p.dpi <= DeviceProfile::kMaxDpi);
    const platform::Rect& a = p.safeArea;
    Check(a.x >= 0 && a.y >= 0 && a.width >= 0 && a.height >= 0);
    Check(a.x + a.width <= static_cast<float>(p.screenWidth) && a.y + a.height <= static_cast<float>(p.screenHeight));
    return 0;
}
