/*
 * Builds one cell for each button of the day grid and turns the displayed month into button labels
 * and clicks into dates. Init finds the panel, the Calendar and the buttons once. After that the
 * Calendar calls NumberDays on the cells whenever its month changes, and a click goes through
 * OnDayClicked to the input field. Showing and hiding act on the owner object, so Init has to run
 * before Show for the panel to be placed.
 */
#include "shell/ui/calendar/DatePicker.h"

#include <functional>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/calendar/Calendar.h"

namespace Redizad {

using platform::ui::UiRect;

namespace {

// The first descendant named `name`, depth first in child order.
platform::SceneObject* FindDescendant(const platform::SceneObject& from, const std::string& name) {
    for (const auto& child : from.Children()) {
        if (child->IsDestroyed()) continue;
        if (child->Name() == name) return child.get();
        if (auto* found = FindDescendant(*child, name)) return found;
    }
    return nullptr;
}

// Adds a button before its own descendants, in child order. That order matters because Init
// derives each cell's number from the position in `out`.
void CollectButtons(const platform::SceneObject& from, std::vector<platform::SceneObject*>& out) {
    for (const auto& child : from.Children()) {
        if (child->IsDestroyed()) continue;
        if (child->GetComponent<platform::ui::Button>()) out.push_back(child.get());
        CollectButtons(*child, out);
    }
}

}  // namespace

DatePicker::DayButtonCell::DayButtonCell(platform::SceneObject& b, Calendar* c, int number)
    : transform(&b), calendar(c), orgNumber(number) {
    if (platform::SceneObject* t = b.FindChild("Text")) btext = t->GetComponent<platform::ui::Text>();
    image = b.GetComponent<platform::ui::Image>();
    button = b.GetComponent<platform::ui::Button>();
    NumberDays();
}

// Shifts the fixed grid number by the weekday of the 1st. If the month starts on a Wednesday,
// FirstOfMonthDay is 4, so button 4 gives 4 - 4 + 1 = 1 and button 3 gives 0. Without a calendar
// the result is 0, which lies outside every month.
int DatePicker::DayButtonCell::CurrentNumber() const {
    const Calendar* c = calendar.Get();
    return c ? orgNumber - c->FirstOfMonthDay() + 1 : 0;
}

void DatePicker::DayButtonCell::NumberDays() {
    platform::SceneObject* o = transform.Get();
    const Calendar* c = calendar.Get();
    if (!o || !c) return;
    const int day = CurrentNumber();
    const bool inMonth = day >= 1 && day <= c->DaysInMonth();
    o->SetActive(inMonth);
    if (inMonth) {
        if (platform::ui::Text* t = btext.Get()) t->text = std::to_string(day);
    }
}

// Runs its body once, whether OnStart or Calendar::SetDate gets here first. A second pass would
// append a second set of cells and listeners. It ends by hiding the owner, so a first Init after
// Show would close the pop-up again.
void DatePicker::Init() {
    if (inited) return;
    inited = true;
    rectTransform = Owner().GetComponent<UiRect>();
    platform::SceneObject* panel = Owner().FindChild("MainPanel");
    mainPanel = panel ? panel->GetComponent<UiRect>() : nullptr;
    mainPanelHeight = mainPanel ? mainPanel->Size().y : 0;
    Calendar* cal = calendar.Get(Owner());
    if (!cal) {
        if (platform::SceneObject* caption = FindDescendant(Owner(), "Month Year")) {
            cal = caption->GetComponent<Calendar>();
            // Stored in the reference as well, because OnDayClicked and SetDate resolve `calendar`
            // again rather than use this local.
            calendar.Set(cal);
        }
    }
    std::vector<platform::SceneObject*> buttons;
    if (platform::SceneObject* grid = panel ? panel->FindChild("Buttons") : nullptr) CollectButtons(*grid, buttons);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        dayButtonCells.emplace_back(*buttons[i], cal, static_cast<int>(i) + 1);
        if (platform::ui::Button* b = dayButtonCells.back().button.Get()) {
            // The listener captures the index and not the cell's address, since a later
            // emplace_back can reallocate the vector and move the cells.
            dayButtonCells.back().clickListener = b->onClick.AddListener([this, i] { OnDayClicked(i); });
        }
    }
    Owner().SetActive(false);
}

void DatePicker::OnDestroyed() {
    dayButtonCells.clear();  // their click subscriptions leave with them
}

void DatePicker::OnDayClicked(std::size_t index) {
    platform::ui::InputField* field = inputField.Get(Owner());
    Calendar* cal = calendar.Get(Owner());
    if (!field || !cal || index >= dayButtonCells.size()) return;
    field->SetTextWithoutNotify(cal->ReturnDate(dayButtonCells[index].CurrentNumber()));
    Owner().SetActive(false);
}

// Without a target, or before Init has found the rectangles, the panel keeps its place and the
// pop-up just opens.
void DatePicker::Show(UiRect* _target) {
    UiRect* own = rectTransform.Get();
    UiRect* panel = mainPanel.Get();
    if (_target && own && panel) {
        const platform::Rect b = platform::ui::RelativeBounds(*own, *_target);
        const float centreX = b.x + b.width * 0.5f, centreY = b.y + b.height * 0.5f;
        const float h = own->Size().y;
        const float y = _target->AnchoredPosition().y;
        const platform::Vec2 target = _target->Size();
        // Tests the target's height above the owner's lower edge against 1.2 panel heights. With h
        // = 800, y = 100 and a panel 300 high, 500 > 360 puts it below. For a target 40 high the
        // centre is then centreY - 170 - 10, which leaves a gap of 10 between the two edges.
        const float panelY = h * 0.5f + y > mainPanelHeight * 1.2f ? centreY - (mainPanelHeight + target.y) * 0.5f - 10
                                                                   : centreY + (mainPanelHeight + target.y) * 0.5f + 10;
        // Lines up the left edges: for a target 200 wide and a panel 300 wide the centre moves to
        // centreX + 50, so both start at centreX - 100.
        const float panelX = centreX - target.x * 0.5f + panel->Size().x * 0.5f;
        panel->SetAnchoredPosition({panelX, panelY});
    }
    Owner().SetActive(true);
}

void DatePicker::Show(platform::Vec2) { Owner().SetActive(true); }

void DatePicker::SetDate(Date _date) {
    if (Calendar* cal = calendar.Get(Owner())) cal->SetDate(_date);
}

void RegisterCalendarTypes() {
    platform::ComponentRegistry::Register<Calendar>(Calendar::kTypeName)
        .Field("datePicker", platform::ui::PathField(&Calendar::datePicker));
    platform::ComponentRegistry::Register<DatePicker>(DatePicker::kTypeName)
        .Field("calendar", platform::ui::PathField(&DatePicker::calendar))
        .Field("inputField", platform::ui::PathField(&DatePicker::inputField));
}

}  // namespace Redizad
