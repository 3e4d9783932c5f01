#pragma once
// The calendar pop-up: a grid of day buttons (under "MainPanel/Buttons", in hierarchy order, starting
// on Sunday), placed next to the field that opened it. A click on a day writes "MM/dd/yyyy" into the
// input field (without raising its change event) and closes the pop-up. Buttons outside the month
// are hidden, so a click always yields a real date.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/UiRect.h"
#include "shell/ui/datepicker/DateCalc.h"

namespace Redizad {

class Calendar;

class DatePicker final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.DatePicker";

    struct DayButtonCell {
        DayButtonCell(platform::SceneObject& button, Calendar* calendar, int number);
        platform::Handle<platform::SceneObject> transform;
        platform::Handle<Calendar> calendar;
        platform::Handle<platform::ui::Text> btext;
        int orgNumber = 0;
        platform::Handle<platform::ui::Image> image;
        platform::Handle<platform::ui::Button> button;
        platform::Subscription clickListener;
        // The day this button shows (outside 1..days of the month when hidden).
        int CurrentNumber() const;
        void NumberDays();
    };

    platform::ui::ObjectRef<Calendar> calendar;
    platform::ui::ObjectRef<platform::ui::InputField> inputField;
    std::vector<DayButtonCell> dayButtonCells;
    platform::Handle<platform::ui::UiRect> rectTransform;
    platform::Handle<platform::ui::UiRect> mainPanel;
    float mainPanelHeight = 0;
    bool inited = false;

    void Init();
    // Places the panel below the target (above it when there is no room) and opens the pop-up.
    void Show(platform::ui::UiRect* _target);
    void Show(platform::Vec2 pos);
    void SetDate(Date _date);

    void OnStart() override { Init(); }
    void OnDestroyed() override;

private:
    void OnDayClicked(std::size_t index);
};

void RegisterCalendarTypes();

}  // namespace Redizad
