// The update screen's members: status line and spinner, progress box with its glow and tips, the
// language table, the objects found under the screen's root, the logo, the support mail.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/media/Skeleton.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/Starter.h"
#include "shell/boot/TextLines.h"
#include "shell/diagnostics/DebugTool.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/update/QuitBoxUI.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

using platform::Log;
using platform::SceneObject;
namespace ui = platform::ui;

namespace {

// One generator serves all tip draws. It is seeded once, on the first call, because the static
// local is built only then.
std::mt19937& TipRandom() {
    static std::mt19937 random{std::random_device{}()};
    return random;
}

std::string PercentText(int percent) { return std::to_string(percent) + "%"; }

}  // namespace

// ---- Language table --------------------------------------------------------------------------------

VersionUpdater::LanTexts VersionUpdater::appLanTexts;

// Builds an id-to-text map for one language. Field 0 of a line is the id and `column` counts from
// there, so a line with the fields 7, Hello, Hallo and column 2 stores "Hallo" under 7. A line
// that cannot be used is logged and skipped, so it costs one text and not the whole table. When an
// id occurs twice, the later line wins.
VersionUpdater::LanTexts VersionUpdater::LanTexts::Parse(std::string_view text, std::size_t column) {
    LanTexts table;
    for (const auto line : SplitLines(text)) {
        if (line[0] == FLAG_COMMENT || line[0] == FLAG_FIELD || line[0] == FLAG_DEFINE) continue;
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        // The loop runs one step past the last character so that the end of the line closes the
        // last field. A line without a separator still gives one field, which is why fields[0] may
        // be read below, and a trailing separator gives an empty last field.
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == SPLIT_CHAR) {
                fields.push_back(line.substr(start, i - start));
                start = i + 1;
            }
        }
        std::int32_t id = 0;
        const auto idField = fields[0];
        const auto [end, error] = std::from_chars(idField.data(), idField.data() + idField.size(), id);
        // from_chars stops at the first character that is no digit and still reports success, so
        // the end pointer must be checked too. "12a" is refused here, as are an empty field, a
        // leading blank and a number too large for 32 bits.
        if (error != std::errc() || end != idField.data() + idField.size()) {
            Log::Warning("VersionUpdater: language line without an id: " + std::string(line));
            continue;
        }
        // Two fields with column 2 means this language has no text on the line. An empty field
        // does count as present and is stored as an empty text.
        if (fields.size() <= column) {
            Log::Warning(Log::Format("VersionUpdater: language line {0} has no text for language {1}", id, column));
            continue;
        }
        table.languages[id] = std::string(fields[column]);
    }
    return table;
}

// An unknown id gives a visible placeholder such as "id=5 text=null", so a caller gets something
// to show and a gap in the table is easy to spot.
std::string VersionUpdater::GetLanString(int id) const {
    const auto& texts = appLanTexts.languages;
    if (const auto it = texts.find(id); it != texts.end()) return it->second;
    return Log::Format("id={0} text=null", id);
}

// Fetches the table text by name only while none is held, then parses it for the selected
// language. A later call reuses the held text, so it can switch language without another lookup.
void VersionUpdater::LoadLantext() {
    if (appLanTextAsset.empty() && !appLanTextAssetName.empty()) {
        if (auto text = ui::SpriteLibrary::FindText(appLanTextAssetName)) {
            appLanTextAsset = std::move(*text);
        } else {
            Log::Warning("VersionUpdater: language table " + appLanTextAssetName + " not found");
        }
    }
    // Both lists are emptied before the early return below. Otherwise a failed load, or a change
    // of language, would leave old tips in leftTipStrings to be shown.
    srcTipStrings.clear();
    leftTipStrings.clear();
    if (appLanTextAsset.empty()) {
        appLanTexts = LanTexts();
        return;
    }
    // Field 0 holds the id, so language 0 is read from field 1; hence the + 1.
    appLanTexts = LanTexts::Parse(appLanTextAsset, static_cast<std::size_t>(Starter::selectedLanId) + 1);
    SDKInstance::rewardText = GetLanString(20015);
    // endTipId itself is not included. The map is searched directly because GetLanString would
    // turn each missing id into a placeholder, which would then appear as a tip.
    for (std::int32_t id = startTipId; id < endTipId; ++id) {
        if (auto it = appLanTexts.languages.find(id); it != appLanTexts.languages.end()) srcTipStrings.push_back(it->second);
    }
}

// Draws without putting back: with tips A, B and C, all three appear before one repeats. The
// refill starts a new round, so the last tip of one round can also be the first of the next.
std::string VersionUpdater::GenTipString() {
    if (leftTipStrings.empty()) leftTipStrings = srcTipStrings;
    // With no source tips the refill leaves the list empty, and size() - 1 would wrap round to a
    // huge upper bound.
    if (leftTipStrings.empty()) return {};
    std::uniform_int_distribution<std::size_t> pick(0, leftTipStrings.size() - 1);
    const std::size_t at = pick(TipRandom());
    std::string tip = std::move(leftTipStrings[at]);
    leftTipStrings.erase(leftTipStrings.begin() + static_cast<std::ptrdiff_t>(at));
    return tip;
}

// ---- Status line and progress box --------------------------------------------------------------------

void VersionUpdater::SetDescText(const std::string&, bool) {
    statusLine.clear();
    spinnerShown = false;
    ShowDescObjects();
}

// The text and spinner state are kept in members first and then copied to the controls, so they
// survive when a control is not found.
void VersionUpdater::SetDescTextNew(const std::string& text, bool showimg) {
    statusLine = text;
    spinnerShown = showimg;
    ShowDescObjects();
}

void VersionUpdater::SetDescTextNew(int _tid, bool showimg) { SetDescTextNew(GetLanString(_tid), showimg); }

void VersionUpdater::ShowDescObjects() {
    if (auto* label = descText.Get(Owner())) label->text = statusLine;
    if (auto* spinner = imageSpiner.Get(Owner())) spinner->SetActive(spinnerShown);
}

// Showing and hiding both put the bar back to 0%, so an earlier run's progress never flashes up
// when the box opens again.
void VersionUpdater::ShowProgressBox(bool show) {
    progressBoxShown = show;
    progressValue = 0;
    progressText = "0%";
    if (auto* box = progressBox.Get(Owner())) box->SetActive(show);
    ShowProgressObjects();
    // The running tip loop is stopped before a new one may start, so repeated calls leave at most
    // one writing to the label. A tipTask of 0 means that none is running.
    if (tipTask != 0) {
        StopTask(tipTask);
        tipTask = 0;
    }
    if (show && !srcTipStrings.empty() && progressBoxDescText.Get(Owner())) tipTask = StartTask(ShowTips());
}

void VersionUpdater::UpdateProgressBox(float per) {
    progressValue = per >= 0 ? std::min(per, 1.0f) : 0.0f;  // NaN shows as 0
    // Halves go to the even neighbour, as the number formatting of the screen does.
    progressText = PercentText(static_cast<int>(std::nearbyint(progressValue * 100.0)));
    ShowProgressObjects();
}

void VersionUpdater::UpdateProgressBoxMuch() {
    // Sizes come from the server's list: whatever they add up to, the bar stays within its share.
    const float share = allSizeMb > 0 ? currSizeMb / allSizeMb : 1.0f;
    // A total of zero counts as a full share, so the bar stands at CopyPer + UpdatePer when there
    // is nothing to fetch. A share of 0.25 gives CopyPer plus a quarter of UpdatePer. The >= test
    // also turns a negative share or NaN into 0.
    const float x = (share >= 0 ? std::min(share, 1.0f) : 0.0f) * UpdatePer + CopyPer;
    progressValue = x;
    // The cast drops the fraction, unlike the rounding in UpdateProgressBox: 0.567 shows as 56%
    // here and as 57% there.
    progressText = PercentText(static_cast<int>(x * 100));
    ShowProgressObjects();
}

// The slider is set before the glow is moved, because SetProgressEffect reads the position back
// from the slider.
void VersionUpdater::ShowProgressObjects() {
    if (auto* slider = progressBoxSlider.Get(Owner())) slider->SetValue(progressValue);
    if (auto* label = progressBoxText.Get(Owner())) label->text = progressText;
    SetProgressEffect();
}

// Puts the glow at the filled end of the bar, as an offset from the bar's middle plus 5. With a
// width of 400 and a value of 0.25 that is 100 - 200 + 5 = -95; the full bar gives 205. The height
// is left as it was.
void VersionUpdater::SetProgressEffect() {
    auto* slider = progressBoxSlider.Get(Owner());
    auto* bar = slider ? slider->Owner().GetComponent<ui::UiRect>() : nullptr;
    auto* glow = eff_load_pre ? eff_load_pre->GetComponent<ui::UiRect>() : nullptr;
    if (!bar || !glow) return;
    const float w = bar->Size().x;
    const float v = slider->Value();
    glow->SetAnchoredPosition({v * w - w * 0.5f + 5, glow->AnchoredPosition().y});
}

// This loop never returns by itself; ShowProgressBox stops it through tipTask. The label is looked
// up again in each round, so a round without one is simply passed over.
platform::FrameTask VersionUpdater::ShowTips() {
    for (;;) {
        if (auto* label = progressBoxDescText.Get(Owner())) label->text = GenTipString();
        // The lower bound keeps a zero or negative tipInterval from changing the tip without a
        // readable pause.
        co_await platform::WaitSeconds(std::max(tipInterval, 0.1f));
    }
}

// ---- Objects under the screen's root ---------------------------------------------------------------

void VersionUpdater::SetupScreenObjects() {
    // The parts found here are optional, so each lookup is tested before use. The order matters
    // for the logo: those of other app types are destroyed first, then the skeleton is chosen from
    // what remains, and only then is its listener added.
    SceneObject& root = Owner();
    gob_Service = root.FindChild("Service");
    if (auto* button = gob_Service ? gob_Service->GetComponent<ui::Button>() : nullptr) {
        serviceListener = button->onClick.AddListener([] { SendServiceEmail(); });
    }
    if (SceneObject* box = root.FindChild("MessageBoxUI")) {
        // The message box receives a lookup function and not finished texts. The function holds
        // `this`, so the screen must live as long as the box may call it.
        messageBox.Attach(box, [this](int id) { return GetLanString(id); });
    }
    versionMsgBox = &messageBox;
    if (SceneObject* quit = root.FindChild("QuitBoxUI")) {
        quitMsgBox = quit->GetComponent<QuitBoxUI>();
        if (!quitMsgBox) quitMsgBox = quit->AddComponent<QuitBoxUI>();
        // The search includes inactive objects, so a hidden canvas is found too. After the move
        // the local values are reset, since those set under the old parent would place or scale
        // the box wrongly. Without a StartCanvas the box stays under the root.
        if (SceneObject* startCanvas = platform::Engine::Get().FindIncludingInactive("StartCanvas")) {
            quit->SetParent(startCanvas);
            quit->localScale = {1, 1, 1};
            quit->localPosition = {0, 0, 0};
            quit->localRotation = {};
            if (auto* rect = quit->GetComponent<ui::UiRect>()) {
                rect->SetAnchoredPosition({0, 0});
                rect->sizeDelta = {0, 0};
            }
        }
        quit->SetActive(false);
    }
    if (SceneObject* logos = root.FindChild("Logos")) {
        if (AppConfig::inst) {
            const std::string appType = AppConfig::inst->target_APPTYPE();
            for (const auto& child : logos->Children()) {
                // Only the logo whose name equals the app type stays; if no name matches, none is
                // kept.
                if (child->Name() != appType) platform::Engine::Get().Destroy(child.get());
            }
        } else {
            Log::Warning("VersionUpdater: no configuration record; every logo is kept");
        }
    }
    // Without a logo skeleton of its own, the screen animates the logo that remains.
    if (SceneObject* logos = root.FindChild("Logos"); logos && !logoSkeleton.Get(root)) {
        for (const auto& child : logos->Children()) {
            // A destroyed child can still be in the list at this point, and choosing it would tie
            // the skeleton to an object that is going away.
            if (child->IsDestroyed()) continue;
            if (auto* graphic = child->GetComponent<platform::media::SkeletonGraphic>()) {
                logoSkeleton.Set(graphic);
                break;
            }
        }
    }
    if (auto* slider = progressBoxSlider.Get(root)) eff_load_pre = slider->Owner().FindChild("eff_Load_pre");
    // This path is the fallback for when the slider is missing or has no such child.
    if (!eff_load_pre) eff_load_pre = root.FindChild("ProgressBox/Slider/eff_Load_pre");
    DebugTool::UpdateSetting();
    if (SceneObject* notice = root.FindChild("Notice")) {
        // The text comes from the language table, so LoadLantext has to run before this step.
        if (auto* label = notice->GetComponent<ui::Text>()) label->text = GetLanString(20018);
    }
    if (auto* logo = logoSkeleton.Get(root)) {
        logoListener = logo->state.onComplete.AddListener([this](const platform::media::TrackEntry& e) { OnLogoAnimationComplete(e); });
    }
}

// Moves the logo from its opening animation to the endless one. Other animations that complete,
// the looping one included, are ignored; otherwise the loop would be restarted each time it came
// round.
void VersionUpdater::OnLogoAnimationComplete(const platform::media::TrackEntry& trackEntry) {
    if (trackEntry.animationName != "idel-front") return;
    auto* logo = logoSkeleton.Get(Owner());
    if (!logo) return;
    // The slots go back to their setup state first, so that nothing the opening animation changed
    // in them is carried into the loop.
    logo->skeleton.SetSlotsToSetupPose();
    logo->state.ClearTracks();
    logo->state.SetAnimation(0, "idel", true);
}

void VersionUpdater::ShowQuitBoxUI() {
    if (quitMsgBox) quitMsgBox->ShowPanel();
}

// ---- Support mail ------------------------------------------------------------------------------------

std::string VersionUpdater::SupportEmail() {
    // An address set on the class wins, then the entry for one of the three app types below, then
    // "default", then an empty string. An app type outside those three gets the default even if
    // the table has an entry under its name.
    if (!supportEmail.empty()) return supportEmail;
    const auto& emails = BuildSettings::Get().supportEmails;
    const std::string appType = AppConfig::inst ? AppConfig::inst->target_APPTYPE() : std::string();
    if (appType == "SMS" || appType == "GP" || appType == "iOS") {
        if (auto it = emails.find(appType); it != emails.end()) return it->second;
    }
    const auto it = emails.find("default");
    return it != emails.end() ? it->second : std::string();
}

std::int64_t VersionUpdater::UserId() {
    return static_cast<std::int64_t>(platform::Engine::Get().Preferences().GetInt(PrefUserUid, 0));
}

// Only a positive id counts as a user. UserId gives 0 when none is stored, and the device's id is
// used then.
std::string VersionUpdater::UID() {
    const std::int64_t id = UserId();
    return id > 0 ? std::to_string(id) : Starter::deviceUID;
}

// Works on bytes and not on characters, so 中 becomes %E4%B8%AD, a space %20 and a line break %0A.
// Characters listed in `keep` pass unchanged in addition to letters, digits and - . _ ~.
std::string VersionUpdater::EscapeUriComponent(const std::string& text, const std::string& keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Where char is signed, a byte of 0x80 or more is negative, and the shift below would then
        // index before the start of kHex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || keep.find(ch) != std::string::npos) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Puts the user's id, app version, region and device into the mail body, so support has them
// without asking. "@" and "+" are kept in the address, where they are ordinary characters.
std::string VersionUpdater::ServiceEmailUrl() {
    const auto& engine = platform::Engine::Get();
    const std::string info = "ID:" + UID() + "\nVersion:" + engine.App().versionName + "\nCountryCode:" +
                             SDKInstance::CurrentRegionName + "\nModel:" + engine.Device().model + "\n" +
                             engine.Device().operatingSystem;
    const std::string body =
        Log::Format("{0}\n------------------------------\nPlease tell us how can we help you:\n", info);
    // Each part is escaped on its own, so an address or a device text cannot add header fields.
    return "mailto:" + EscapeUriComponent(SupportEmail(), "@+") + "?subject=" + EscapeUriComponent("Contact us") +
           "&body=" + EscapeUriComponent(body);
}

void VersionUpdater::SendServiceEmail() {
    const std::string url = ServiceEmailUrl();
    // The log gets the address alone; the URL also carries the user's id and device details.
    Log::Info("VersionUpdater: opening the support mail to " + SupportEmail());
    platform::Engine::Get().OpenURL(url);
}

}  // namespace Redizad
