/*
 * Builds seven demonstration scenes on a Stage and brings each into the state its picture shows. A
 * scene creates its objects, hands the components references to one another, runs one frame, and
 * only then calls into the components or injects mouse or touch input, with more frames between
 * the steps. Positions given to Box, Panel and Label count from the parent's lower left corner
 * with y upwards, while TopRow hangs a rectangle from the top edge. Pointer positions are in stage
 * coordinates, so moving an object in a layout means recalculating the gestures that aim at it.
 */
#include "tools/gallery/ComponentScenes.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/media/MediaTypes.h"
#include "platform/media/ScratchCard.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Tag.h"
#include "platform/ui/UiTypes.h"
#include "shell/decor/DecorTypes.h"
#include "shell/ui/calendar/Calendar.h"
#include "shell/ui/calendar/DatePicker.h"
#include "shell/ui/cropper/AvatarImageDrager.h"
#include "shell/ui/cropper/ImageDrager.h"
#include "shell/ui/datepicker/DateControl.h"
#include "shell/ui/datepicker/DatePikcerMain.h"
#include "shell/ui/lists/LoopScrollRect.h"
#include "shell/ui/registry/UiComponentTypes.h"
#include "shell/ui/scratchcard/ScratchCardController.h"

namespace gallery {

using namespace platform;
using namespace platform::ui;

namespace {

// A rectangle pinned to the top edge of its parent, stretched across it.
UiRect* TopRow(Stage& s, const std::string& name, SceneObject* parent, float height, float inset = 0) {
    auto* r = s.Engine().CreateObject(name, parent)->AddComponent<UiRect>();
    r->anchorMin = {0, 1};
    r->anchorMax = {1, 1};
    r->pivot = {0.5f, 1};
    // With the anchors at both sides of the parent, sizeDelta.x is added to the parent's width: an
    // inset of 8 in a parent 268 wide gives -16, a row 252 wide. The vertical anchors coincide, so
    // the height is taken as it is.
    r->sizeDelta = {-2 * inset, height};
    return r;
}

}  // namespace

void RegisterComponentTypes() {
    ui::RegisterUiTypes();
    media::RegisterMediaTypes();
    Redizad::RegisterUiComponentTypes();
    Redizad::RegisterDecorTypes();
}

// The demonstration scratch under way: the recorded path has erased part of the silver layer over
// the prize, the coin cursor sits on the latest scratch point and the meter reads the erased share.
void ScratchCardScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Label("Title", root, 20, 250, 320, 36, "Scratch card", 22, kInk);
    auto* prize = s.Panel("Prize", root, 40, 50, 280, 180, kWhite);
    // The gradient changes only from top to bottom, so 4 columns of pixels are enough for a panel
    // 280 wide.
    prize->SetSprite(Gradient("gold", 4, 64, Rgb(255, 214, 90), Rgb(236, 150, 40)));
    s.Label("Win", &prize->Owner(), 0, 40, 280, 100, "WIN 500", 44, Rgb(150, 40, 30));
    // The same rectangle as the prize, created after it, so that the silver lies on top.
    auto* layerObject = s.Box("Layer", root, 40, 50, 280, 180);
    auto* card = layerObject->AddComponent<media::ScratchCard>();
    card->brushSize = 34;
    card->SetSurfaceSprite(Gradient("silver", 4, 64, Rgb(214, 218, 226), Rgb(160, 166, 178)));
    auto* host = s.Box("Host", root, 0, 0, 10, 10);
    auto* mgr = host->AddComponent<media::ScratchCardManager>();
    mgr->card.Set(card);
    auto* animator = host->AddComponent<media::ScratchAnimator>();
    animator->card.Set(card);
    float t = 0;
    // A zigzag of 35 points, 0.04 s apart: even rows run from x = 24 to 24 + 6 * 38 = 252, odd
    // rows back again, and y falls from 150 to 38 in steps of 28. The flag is true for the very
    // first point alone, so the rows join into one continuous stroke. The last point is timed at
    // 34 * 0.04 = 1.36 s.
    for (int row = 0; row < 5; ++row) {
        for (int k = 0; k <= 6; ++k) {
            const float x = row % 2 == 0 ? 24 + k * 38.0f : 252 - k * 38.0f;
            animator->path.push_back({t, {x, 150 - row * 28.0f}, row == 0 && k == 0});
            t += 0.04f;
        }
    }
    auto* cursor = s.Box("Cursor", root, 0, 0, 30, 30);
    // A pivot in the middle puts the coin's centre, not its corner, on the scratch point.
    cursor->GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
    auto* sprite = s.Panel("Sprite", cursor, 0, 0, 30, 30, kWhite);
    sprite->SetSprite(Disc("coin", 30, Rgb(250, 190, 40)));
    auto* meter = s.Label("Meter", root, 20, 12, 320, 28, "", 16, kMuted);
    auto* controller = host->AddComponent<Redizad::ScratchCardController>();
    controller->cursor.Set(cursor);
    controller->scratchCardMgr.Set(mgr);
    controller->scratchAnimator.Set(animator);
    // The callback keeps a plain pointer to the label, so the label has to live as long as the
    // controller. The share comes as a fraction: 0.42 is shown as "erased 42%".
    controller->eraseProgressAction = [meter](float p) {
        char text[64];
        std::snprintf(text, sizeof text, "erased %.0f%%", p * 100);
        meter->text = text;
    };
    s.Frames(1);
    controller->OnPlay();
    // The number of frames decides how far the scratch gets. The decor filmstrip counts 60 frames
    // as a second, so 50 are about 0.83 s, well short of the path's 1.36 s.
    s.Frames(50);
}

// A list pulled down past its top: the wait panel shows above the first item, the pointer still held.
void PullToRefreshScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Panel("Bar", root, 0, 316, 300, 44, kAccent);
    s.Label("Title", root, 0, 316, 300, 44, "Messages", 20, kWhite);
    auto* view = s.Panel("List", root, 16, 16, 268, 290, kWhite);
    view->Owner().AddComponent<RectClip>();
    auto* viewport = s.Box("Viewport", &view->Owner(), 0, 0, 268, 290);
    // 226 + 64 = 290, so the wait panel's top edge meets the top of the viewport.
    auto* top = s.Box("TopWaitPanel", viewport, 0, 226, 268, 64);
    s.Panel("Spinner", top, 70, 20, 24, 24, kWhite)->SetSprite(Disc("spinner", 24, kAccent));
    s.Label("Text", top, 100, 16, 160, 32, "Release to refresh", 15, kMuted, TextAnchor::MiddleLeft);
    auto* content = TopRow(s, "Content", viewport, 600);
    auto* list = view->Owner().AddComponent<Redizad::LoopScrollRect>();
    list->content.Set(content);
    list->viewport.Set(viewport->GetComponent<UiRect>());
    list->panelSpace = 6;
    list->padding = {6, 6};
    const char* names[] = {"Ava", "Ben", "Cleo", "Dan", "Eve", "Finn"};
    const Color colors[] = {Rgb(236, 112, 99), Rgb(88, 180, 140), Rgb(240, 178, 70), Rgb(120, 130, 230), Rgb(200, 120, 210),
                            Rgb(90, 170, 220)};
    // TopRow gives the rows no offset, so they start out on top of one another at the content's
    // upper edge. The list receives them through controlPanels in the order of this loop.
    for (int i = 0; i < 6; ++i) {
        UiRect* item = TopRow(s, "Item", &content->Owner(), 56, 8);
        item->Owner().AddComponent<Image>()->color = Rgb(244, 246, 250);
        s.Panel("Avatar", &item->Owner(), 10, 8, 40, 40, kWhite)->SetSprite(Disc("avatar", 40, colors[i]));
        s.Label("Name", &item->Owner(), 62, 26, 180, 24, names[i], 16, kInk, TextAnchor::MiddleLeft);
        s.Label("Line", &item->Owner(), 62, 6, 180, 20, "See you at the match!", 12, kMuted, TextAnchor::MiddleLeft);
        list->controlPanels.emplace_back(item);
    }
    s.Frames(1);
    list->UpdateControledContentSize();
    s.Press({150, 250});
    s.MoveTo({150, 240});
    // The pointer goes on to y = 180, 120, 60 and 0, which makes a pull of 250 from the press.
    // There is no Release, because letting go would end the state the picture is meant to show.
    for (int k = 1; k <= 4; ++k) s.MoveTo({150, 240 - 60.0f * k});
}

namespace {

// Builds one wheel: a clipped window seven rows high, a content strip of the same height and a
// single cell, CellTemp, whose Value child carries the text style. It returns the scroll
// component, which the caller hands to the main picker.
LoopDatePikcer::DatePikcerScrollRect* Wheel(Stage& s, SceneObject* picker, const std::string& name, float x, float w,
                                            LoopDatePikcer::DatePikcerType type) {
    constexpr float kRow = 32;
    auto* wheel = s.Panel(name, picker, x, 0, w, 7 * kRow, {1, 1, 1, 0});
    wheel->GetUiRect()->pivot = {0, 1};
    // Panel placed the rectangle by its lower left corner. With the pivot moved to the upper left,
    // y has to become 7 * 32 = 224 for the wheel to cover the same area as before.
    wheel->GetUiRect()->SetAnchoredPosition({x, 7 * kRow});
    wheel->Owner().AddComponent<RectClip>();
    UiRect* content = TopRow(s, "Content", &wheel->Owner(), 7 * kRow);
    UiRect* cell = TopRow(s, "CellTemp", &content->Owner(), kRow);
    auto* value = s.Engine().CreateObject("Value", &cell->Owner())->AddComponent<UiRect>();
    value->Stretch();
    auto* text = value->Owner().AddComponent<Text>();
    text->fontSize = 17;
    text->color = kInk;
    text->alignment = TextAnchor::MiddleCenter;
    auto* sr = wheel->Owner().AddComponent<LoopDatePikcer::DatePikcerScrollRect>();
    sr->type = type;
    sr->content.Set(content);
    return sr;
}

}  // namespace

// The three wheels settled on 15 June 1990, the selection band behind the middle row.
void DateWheelsScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Label("Title", root, 20, 244, 320, 32, "Date of birth", 20, kInk);
    auto* frame = s.Panel("Frame", root, 20, 16, 320, 224, kWhite);
    // Three rows of 32 lie below the middle one, so the band starts at 96 and ends at 128. A
    // change of the row height or row count in Wheel has to be repeated here.
    s.Panel("Band", &frame->Owner(), 0, 96, 320, 32, Rgb(226, 234, 250));
    auto* picker = s.Box("Picker", &frame->Owner(), 0, 0, 320, 224);
    // The three widths, 110 + 130 + 80, fill the picker's 320, and each wheel starts where the one
    // before it ends.
    auto* year = Wheel(s, picker, "Year", 0, 110, LoopDatePikcer::DatePikcerType::Year);
    auto* month = Wheel(s, picker, "Month", 110, 130, LoopDatePikcer::DatePikcerType::Month);
    auto* day = Wheel(s, picker, "Day", 240, 80, LoopDatePikcer::DatePikcerType::Day);
    auto* main = picker->AddComponent<LoopDatePikcer::DatePikcerMain>();
    main->YearSR.Set(year);
    main->MonthSR.Set(month);
    main->DaySR.Set(day);
    main->endYear = 2024;
    s.Frames(1);
    // The date is set only after the wheels are attached and one frame has run; the two frames
    // that follow let the wheels take it up before the picture.
    main->SetDate(1990, 6, 15);
    s.Frames(2);
}

// The looping day wheel after two steps up: rows shrink and fade away from the highlight line.
void DrumWheelScene(Stage& s) {
    SceneObject* root = s.Root();
    auto* frame = s.Panel("Frame", root, 40, 20, 120, 240, kWhite);
    auto* target = s.Panel("HighlightTarget", &frame->Owner(), 0, 120, 120, 40, kAccent)->GetUiRect();
    // With the pivot at half height the target is placed by its centre line: y = 120 is the middle
    // of the 240 high frame, and the 40 high bar covers 100 to 140.
    target->pivot = {0, 0.5f};
    target->SetAnchoredPosition({0, 120});
    auto* wheel = s.Panel("DayWheel", &frame->Owner(), 0, 0, 120, 240, {1, 1, 1, 0});
    wheel->Owner().AddComponent<RectClip>();
    UiRect* content = TopRow(s, "Content", &wheel->Owner(), 240);
    auto* layout = content->Owner().AddComponent<LayoutGroup>();
    // A row of 40 and a gap of 10 make a step of 50, the measure for the drag at the end of this
    // scene.
    layout->spacing = 10;
    layout->controlChildWidth = layout->forceExpandWidth = true;
    auto* row = s.Engine().CreateObject("Text", &content->Owner())->AddComponent<UiRect>();
    row->sizeDelta = {120, 40};
    auto* text = row->Owner().AddComponent<Text>();
    text->fontSize = 22;
    text->alignment = TextAnchor::MiddleCenter;
    auto* drum = wheel->Owner().AddComponent<Redizad::DateControl>();
    drum->_itemtype = Redizad::DateControl::ItemType::_day;
    // Both curves are 0 at 0; at 0.5 the scale curve reaches 0.12 and the colour curve 0.85, so
    // the fading is much stronger than the shrinking.
    drum->curve_scale.keys = {{0, 0}, {0.5f, 0.12f}};
    drum->curve_color.keys = {{0, 0}, {0.5f, 0.85f}};
    s.Frames(1);
    // The pointer rises from 140 to 242. That is 102, two steps of 50 and a little over, and the
    // frames after the release give the wheel time to come to rest.
    s.Press({100, 140});
    s.MoveTo({100, 150});
    s.MoveTo({100, 196});
    s.MoveTo({100, 242});
    s.Release({100, 242});
    s.Frames(4);
}

// The calendar opened below its field on December 2023.
void CalendarScene(Stage& s) {
    SceneObject* root = s.Root();
    auto* fieldImage = s.Panel("Field", root, 20, 330, 300, 36, kWhite);
    auto* field = fieldImage->Owner().AddComponent<InputField>();
    auto* label = s.Label("Text", &fieldImage->Owner(), 12, 0, 280, 36, "", 16, kInk, TextAnchor::MiddleLeft);
    field->textComponent.Set(label);
    field->SetText("12/05/2023");
    auto* popup = s.Box("Popup", root, 170, 190, 340, 380);
    // Placed by its centre at 170, 190, the popup covers exactly the 340 by 380 picture.
    popup->GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
    auto* panel = s.Centred("MainPanel", popup, 300, 300);
    panel->Owner().AddComponent<Image>()->color = kWhite;
    s.Panel("Header", &panel->Owner(), 0, 256, 300, 44, kAccent);
    auto* caption = s.Label("Month Year", &panel->Owner(), 50, 256, 200, 44, "", 18, kWhite);
    // The calendar component sits on the caption's own object, not on the panel.
    auto* calendar = caption->Owner().AddComponent<Redizad::Calendar>();
    s.Label("Back", &panel->Owner(), 10, 256, 40, 44, "<", 20, kWhite);
    s.Label("Forward", &panel->Owner(), 250, 256, 40, 44, ">", 20, kWhite);
    const char* weekdays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    // Seven columns of 38 take 266 of the panel's 300, which leaves a margin of 17 on either side.
    // The day grid below uses the same start and the same column width.
    for (int k = 0; k < 7; ++k) s.Label("Weekday", &panel->Owner(), 17 + k * 38.0f, 226, 38, 24, weekdays[k], 12, kMuted);
    auto* grid = s.Box("Buttons", &panel->Owner(), 17, 10, 266, 212);
    // Six rows of seven cells, filled from the top left: k % 7 is the column and k / 7 the row,
    // with y falling from 176 to 1. Cell 9 is in the second row under Tu, which is 5 December 2023
    // because that month begins on a Friday, cell 5. The highlight is painted here, so another
    // date below needs another index.
    for (int k = 0; k < 42; ++k) {
        auto* b = s.Panel("Day", grid, (k % 7) * 38.0f + 2, 176 - (k / 7) * 35.0f, 34, 32, k == 9 ? kAccent : Rgb(244, 246, 250));
        b->Owner().AddComponent<Button>();
        s.Label("Text", &b->Owner(), 0, 0, 34, 32, "", 14, k == 9 ? kWhite : kInk);
    }
    auto* picker = popup->AddComponent<Redizad::DatePicker>();
    picker->inputField.Set(field);
    // The calendar refers to the picker and the picker to the field, so the picker has to be
    // created before this link can be made.
    calendar->datePicker.Set(picker);
    s.Frames(1);
    calendar->SetDateFromYYYYMMDD("2023-12-05");
    picker->Show(fieldImage->GetUiRect());
    s.Frames(1);
}

// A portrait framed in the crop region after a two-finger zoom and a move: the back image dimmed,
// the region showing the picture at full strength.
void AvatarCropperScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Panel("Backdrop", root, 0, 0, 360, 360, Rgb(30, 32, 40));
    auto* main = s.Box("Cropper", root, 0, 0, 360, 360);
    UiRect* back = s.Centred("Back", main, 10, 10);
    back->Owner().AddComponent<Image>()->color = {1, 1, 1, 0.35f};
    // Clip and Region have the same size and centre: Clip cuts off the front picture, Region
    // carries the visible frame.
    UiRect* clip = s.Centred("Clip", main, 220, 220);
    clip->Owner().AddComponent<RectClip>();
    UiRect* front = s.Centred("Front", &clip->Owner(), 10, 10);
    front->Owner().AddComponent<Image>()->raycastTarget = false;
    UiRect* region = s.Centred("Region", main, 220, 220);
    // Four strips 2 thick, just outside the 220 square. The horizontal ones are 224 long and so
    // close the corners. They are no raycast targets, so they do not catch the fingers.
    for (const auto& [x, y, w, h] : {std::tuple{-2.0f, -2.0f, 224.0f, 2.0f}, std::tuple{-2.0f, 220.0f, 224.0f, 2.0f},
                                     std::tuple{-2.0f, 0.0f, 2.0f, 220.0f}, std::tuple{220.0f, 0.0f, 2.0f, 220.0f}}) {
        s.Panel("Edge", &region->Owner(), x, y, w, h, kWhite)->raycastTarget = false;
    }
    auto* drager = main->AddComponent<Redizad::AvatarImageDrager>();
    drager->rtf_Avatar_Back.Set(back);
    drager->rtf_Avatar_Front.Set(front);
    drager->rtf_Avatar_Region.Set(region);
    drager->rtf_Dragtemp.Set(s.Centred("Dragtemp", main, 1, 1));
    drager->rtf_ScaleTemps[0].Set(s.Centred("ScaleTemp0", main, 1, 1));
    drager->rtf_ScaleTemps[1].Set(s.Centred("ScaleTemp1", main, 1, 1));
    s.Frames(1);
    // A portrait: sky, a face, shoulders.
    Sprite picture = Gradient("portrait", 180, 240, Rgb(120, 180, 240), Rgb(250, 220, 180));
    // Stamping works on a copy, because a sprite only shares its texture. The picture gets the
    // copy once both discs are in it.
    auto texture = std::make_shared<Texture>(*picture.texture);
    const Sprite face = Disc("face", 90, Rgb(240, 190, 150));
    const Sprite body = Disc("body", 160, Rgb(70, 90, 160));
    // Blends a disc over the picture with its upper left corner at left, top, and skips pixels
    // that fall outside. The body needs this: it begins at row 170 and is 160 high, but the
    // picture ends at 240, so only its upper 70 rows remain as shoulders.
    auto stamp = [&](const Sprite& disc, int left, int top) {
        const Texture& d = *disc.texture;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                const int tx = left + x, ty = top + y;
                if (tx < 0 || ty < 0 || tx >= texture->width || ty >= texture->height) continue;
                const std::uint8_t* p = &d.rgba[(static_cast<std::size_t>(y) * d.width + x) * 4];
                std::uint8_t* q = &texture->rgba[(static_cast<std::size_t>(ty) * texture->width + tx) * 4];
                const float a = p[3] / 255.0f;
                // Only the three colour bytes are mixed, so the picture keeps its own alpha. At a
                // = 0.5 a 100 under a 200 becomes 150.
                for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(q[c] * (1 - a) + p[c] * a);
            }
        }
    };
    stamp(body, 10, 170);
    stamp(face, 45, 60);
    picture.texture = texture;
    drager->SetSprite(picture);
    // Two fingers spread by 80, then one finger moves the picture down and to the left.
    auto& input = s.Engine().GetInput();
    // Both touches are injected before the frame runs, so the fingers begin, move and end
    // together. Their distance grows from 80 to 160 while their midpoint stays at 180, 180, the
    // centre of the stage.
    input.InjectTouch({0, {140, 180}, TouchPhase::Began});
    input.InjectTouch({1, {220, 180}, TouchPhase::Began});
    s.Frames(1);
    input.InjectTouch({0, {100, 180}, TouchPhase::Moved});
    input.InjectTouch({1, {260, 180}, TouchPhase::Moved});
    s.Frames(1);
    input.InjectTouch({0, {100, 180}, TouchPhase::Ended});
    input.InjectTouch({1, {260, 180}, TouchPhase::Ended});
    s.Frames(1);
    // Finger 0 is used again, after a frame in which its first touch ended. It then moves by -20,
    // -30; y counts upwards, so the picture goes down.
    input.InjectTouch({0, {180, 180}, TouchPhase::Began});
    s.Frames(1);
    input.InjectTouch({0, {160, 150}, TouchPhase::Moved});
    s.Frames(1);
    input.InjectTouch({0, {160, 150}, TouchPhase::Ended});
    s.Frames(2);
}

// Rearranging a team with the cells' listeners, as a game writes them: A lifted out of its slot, A
// held over C (C shrinks back as the drop target), and the two exchanged after the release.
void CellDragScene(Stage& s) {
    SceneObject* root = s.Root();
    s.Label("Title", root, 10, 180, 400, 32, "Arrange your team", 18, kInk);
    auto* panel = s.Panel("Panel", root, 10, 10, 400, 170, kWhite);
    const Color colors[] = {Rgb(236, 112, 99), Rgb(88, 180, 140), Rgb(120, 130, 230)};
    const char* letters[] = {"A", "B", "C"};
    // Shared by the listeners of all three cells. It is static because they stay attached to the
    // cells after this function has returned, when a local variable would be gone.
    static Redizad::ImageDrager* dragged = nullptr;
    for (int i = 0; i < 3; ++i) {
        // With the panel at 10, 10 the slot centres are at x = 70, 170 and 270 and y = 95 on the
        // stage. The pointer positions further down rely on these numbers.
        auto* slot = s.Panel("Slot", &panel->Owner(), 20 + i * 100.0f, 45, 80, 80, Rgb(232, 235, 242));
        UiRect* cell = s.Centred("Cell", &slot->Owner(), 70, 70);
        cell->Owner().AddComponent<Image>()->SetSprite(Disc(std::string("cell") + letters[i], 70, colors[i]));
        cell->Owner().AddComponent<Tag>()->tag = "Cell";
        s.Label("Letter", &cell->Owner(), 0, 0, 70, 70, letters[i], 26, kWhite);
        auto* drag = cell->Owner().AddComponent<Redizad::ImageDrager>();
        drag->cellId = i;
        drag->parentPanel.Set(panel->GetUiRect());
        // Captures nothing and is copied into each listener, since this variable ends with the
        // loop pass.
        const auto scale = [](Redizad::ImageDrager* d, float k) { d->Owner().localScale = {k, k, 1}; };
        drag->OnBeginDragCall = [scale](Redizad::ImageDrager* d) {
            dragged = d;
            scale(d, 1.2f);  // lifted, and see-through so the slot below shows
            d->Owner().GetComponent<Image>()->color.a = 0.75f;
        };
        drag->OnEndDragCall = [scale](Redizad::ImageDrager* d) {
            dragged = nullptr;
            scale(d, 1);
            d->Owner().GetComponent<Image>()->color.a = 1;
        };
        drag->OnPointerEnterCall = [scale](Redizad::ImageDrager* d) {
            // The lifted cell can come under the pointer too, so it is left out here and in the
            // exit listener; otherwise it would lose its 1.2 scale in mid-drag.
            if (dragged && d != dragged) scale(d, 0.82f);  // the cell a drop would exchange with
        };
        drag->OnPointerExitCall = [scale](Redizad::ImageDrager* d) {
            if (d != dragged) scale(d, 1);
        };
        // The game's data moves: the two cells trade their members.
        drag->OnExchangeCellCall = [scale](Redizad::ImageDrager* from, Redizad::ImageDrager* to) {
            auto* a = from->Owner().GetComponent<Image>();
            auto* b = to->Owner().GetComponent<Image>();
            auto* la = from->Owner().FindChild("Letter")->GetComponent<Text>();
            auto* lb = to->Owner().FindChild("Letter")->GetComponent<Text>();
            // A copy of the sprite, not the pointer, because the next line replaces what a shows.
            const platform::Sprite sa = *a->MainSprite();
            a->SetSprite(*b->MainSprite());
            b->SetSprite(sa);
            std::swap(la->text, lb->text);
            // Undoes the 0.82 that the enter listener gave the drop target.
            scale(to, 1);
        };
    }
    auto* bin = s.Panel("Bin", &panel->Owner(), 320, 45, 64, 80, Rgb(250, 226, 222));
    bin->Owner().AddComponent<Tag>()->tag = "Recovery";
    s.Label("Text", &bin->Owner(), 0, 0, 64, 80, "Bin", 16, Rgb(180, 60, 50));
    s.Frames(1);
    // Presses the centre of A. The first picture is taken with the pointer 40 right and 33 up from
    // there, the second at 292, 116, inside C, whose 70 wide cell spans 235 to 305.
    s.Press({70, 95});
    s.MoveTo({80, 100});
    s.MoveTo({110, 128});
    s.Snap();
    s.MoveTo({200, 110});
    s.MoveTo({292, 116});
    s.Snap();
    s.Release({292, 116});
    // Takes the pointer above the panel, whose top edge is at y = 180, so that no cell has it on
    // top in the last picture.
    s.MoveTo({205, 190});
    s.Frames(1);
    s.Snap();
    // Clears the static pointer, so that it cannot outlast the cells of this stage.
    dragged = nullptr;
}

}  // namespace gallery
