// The button sounds and the large-number labels as the module sees them:
//   Redizad.ButtonSoundPlayer   PlaySound(idx), Open(on), IsOpen (read and write)
//   Redizad.GoldNumTool         NumUnit(num) -> label text
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/ui/sound/ButtonSounds.h"
#include "shell/ui/units/GoldNumTool.h"

namespace Redizad {
namespace {

struct ButtonSoundPlayerTable {};
struct GoldNumToolTable {};

}  // namespace

bool BindUiWidgets(ModuleRuntime& runtime) {
    auto& d = runtime.Domain();
    auto sounds = d.BindType<ButtonSoundPlayerTable>("Redizad.ButtonSoundPlayer")
                      .StaticProperty("IsOpen", [] { return ButtonSoundPlayer::IsOpen; },
                                      [](bool v) { ButtonSoundPlayer::IsOpen = v; })
                      .Function("PlaySound", [](int idx) { ButtonSoundPlayer::PlaySound(idx); })
                      .Function("Open", [](bool open) { ButtonSoundPlayer::Open(open); });
    auto gold = d.BindType<GoldNumToolTable>("Redizad.GoldNumTool")
                    .Function("NumUnit", [](double num) { return GoldNumTool::NumUnit(num); });
    return CheckBinding(sounds, "Redizad.ButtonSoundPlayer") && CheckBinding(gold, "Redizad.GoldNumTool");
}

}  // namespace Redizad
