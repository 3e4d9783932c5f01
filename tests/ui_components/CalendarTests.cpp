#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "shell/ui/calendar/Calendar.h"
#include "shell/ui/calendar/DatePicker.h"
#include "shell/ui/datepicker/DateCalc.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Redizad::Calendar;
using Redizad::Date;
using Redizad::DatePicker;

namespace {

// A full-screen pop-up with a 280 x 260 "MainPanel" (centred), its "Month Year" caption and 42 day
// buttons in a 7-column grid under "Buttons", and an input field at the bottom of the screen.
class CalendarPopup : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        popup = Box("Popup", root, 0, 0, 400, 300);
        // With the pivot in the middle and the position at (200, 150), the pop-up still covers the
        // 400 x 300 screen, and offsets of the centred panel count from the screen's centre.
        popup->GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
        popup->GetComponent<UiRect>()->SetAnchoredPosition({200, 150});
        auto* panelRect = Box("MainPanel", popup, 0, 0, 280, 260)->GetComponent<UiRect>();
        panelRect->anchorMin = panelRect->anchorMax = panelRect->pivot = {0.5f, 0.5f};
        panelRect->SetAnchoredPosition({0, 0});
        panel = &panelRect->Owner();
        auto* caption = Box("Month Year", panel, 0, 230, 280, 30);
        caption->AddComponent<Text>();
        calendar = caption->AddComponent<Calendar>();
        auto* grid = Box("Buttons", panel, 0, 0, 280, 220);
        // Six rows of seven are enough for any month: the worst case, 31 days starting on a
        // Saturday, needs 6 + 31 = 37 cells.
        for (int k = 0; k < 42; ++k) {
            // k % 7 is the column and k / 7 the row, counted from the top. Button 9 is in column 2
            // of row 1, at (83, 154).
            auto* b = ImageBox("Day", grid, 7 + (k % 7) * 38.0f, 190 - (k / 7) * 36.0f, 34, 32);
            b->AddComponent<Button>();
            // The label covers the whole button, so it must not catch the pointer in the button's
            // place.
            Box("Text", b, 0, 0, 34, 32)->AddComponent<Text>()->raycastTarget = false;
            buttons.push_back(b);
        }
        auto* fieldObject = ImageBox("Field", root, 20, 10, 200, 30);
        field = fieldObject->AddComponent<InputField>();
        changeSubscription = field->onValueChanged.AddListener([this](const std::string&) { ++changeEvents; });
        picker = popup->AddComponent<DatePicker>();
        picker->inputField.Set(field);
        calendar->datePicker.Set(picker);
        Frames(1);
    }
    int VisibleButtons() const {
        int n = 0;
        // Asks for the button's own flag, since the pop-up above it is hidden while some tests
        // count.
        for (auto* b : buttons) n += b->ActiveSelf();
        return n;
    }
    std::string Shown(int k) const { return buttons[k]->FindChild("Text")->GetComponent<Text>()->text; }
    std::string Caption() const { return calendar->Owner().GetComponent<Text>()->text; }

    SceneObject* popup = nullptr;
    SceneObject* panel = nullptr;
    Calendar* calendar = nullptr;
    DatePicker* picker = nullptr;
    InputField* field = nullptr;
    std::vector<SceneObject*> buttons;
    int changeEvents = 0;
    platform::Subscription changeSubscription;
};

TEST_F(CalendarPopup, MonthPagesStartOnSunday) {
    EXPECT_FALSE(popup->ActiveSelf());
    ASSERT_EQ(picker->dayButtonCells.size(), 42u);
    picker->SetDate({2024, 9, 12});  // 1 September 2024 is a Sunday
    EXPECT_TRUE(buttons[0]->ActiveSelf());
    EXPECT_EQ(Shown(0), "1");
    // September has 30 days; the 12 cells after them are hidden.
    EXPECT_EQ(VisibleButtons(), 30);
    picker->SetDate({2024, 6, 1});  // a Saturday
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(buttons[k]->ActiveSelf());
    EXPECT_EQ(Shown(6), "1");
    // The weekday counts from 1 for Sunday, so Saturday is 7 and the first day sits at index 6.
    EXPECT_EQ(calendar->FirstOfMonthDay(), 7);

    picker->SetDate({2024, 2, 10});
    // 2024 is a leap year; a year forward, February is down to 28 days.
    EXPECT_EQ(VisibleButtons(), 29);
    calendar->ForwardYear();
    EXPECT_EQ(VisibleButtons(), 28);
    EXPECT_EQ(Caption(), "02/2025");
    calendar->BackYears();
    calendar->BackMonth();
    EXPECT_EQ(Caption(), "01/2024");

    // Stepping a month clamps the day to the new month's length.
    picker->SetDate({2024, 1, 31});
    calendar->ForwardMonth();
    // 31 January becomes 29 February, where a plain month step would give a date that does not
    // exist.
    EXPECT_EQ(calendar->dtSelected, (Date{2024, 2, 29}));
    EXPECT_EQ(Caption(), "02/2024");
    calendar->BackMonth();
    // The second step crosses the year: January 2024 to December 2023.
    calendar->BackMonth();
    EXPECT_EQ(Caption(), "12/2023");
}

TEST_F(CalendarPopup, ParsedDateAndADayClickFillTheField) {
    EXPECT_TRUE(calendar->SetDateFromYYYYMMDD("2023-12-05"));
    EXPECT_EQ(Caption(), "12/2023");
    // Near misses of the format, such as a one-digit month, a day that February lacks, a different
    // field order, a trailing space and slashes. A rejected text must leave the month on show
    // unchanged.
    for (const char* bad : {"2023-2-05", "2023-02-30", "05-12-2023", "abcd-ef-gh", "", "2023-12-05 ", "2023/12/05"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(calendar->SetDateFromYYYYMMDD(bad));
        EXPECT_EQ(Caption(), "12/2023");
    }
    picker->Show(field->Owner().GetComponent<UiRect>());
    ASSERT_TRUE(popup->ActiveSelf());
    // 1 December 2023 is a Friday: day 5 is the tenth button.
    EXPECT_EQ(Shown(9), "5");
    // Read after Show, which moves the panel and its buttons. Adding half of 34 x 32 gives the
    // button's centre.
    const Vec3 at = buttons[9]->GetComponent<UiRect>()->WorldPosition();
    Click({at.x + 17, at.y + 16});
    // The field gets month/day/year, unlike the year-first text that was parsed.
    EXPECT_EQ(field->GetText(), "12/05/2023");
    // Filling the field from the picker does not raise the field's change event.
    EXPECT_EQ(changeEvents, 0);
    EXPECT_FALSE(popup->ActiveSelf());
}

TEST_F(CalendarPopup, ShowPlacesThePanelAboveAFieldLowOnTheScreen) {
    auto* fieldRect = field->Owner().GetComponent<UiRect>();
    picker->Show(fieldRect);
    // The field's centre is at (120, 25) on the screen, (-80, -125) from the pop-up's centre.
    const Vec2 p = panel->GetComponent<UiRect>()->AnchoredPosition();
    // Half of both heights plus a gap of 10: -125 + 145 + 10 = 30. The panel's lower edge is then
    // at 50 on the screen, 10 above the field's top at 40.
    EXPECT_FLOAT_EQ(p.y, 25 - 150 + (260 + 30) * 0.5f + 10);
    // Lines up the left edges: the field's is at -180 from the centre, and half the panel's width
    // of 280 brings its centre to -40.
    EXPECT_FLOAT_EQ(p.x, 120 - 200 - 100 + 140);
    // High on the screen, there is room below it.
    fieldRect->SetAnchoredPosition({20, 250});
    picker->Show(fieldRect);
    // The same distance with the sign turned: 115 - 145 - 10 = -40, which puts the panel's top at
    // 240, 10 below the field's lower edge at 250.
    EXPECT_FLOAT_EQ(panel->GetComponent<UiRect>()->AnchoredPosition().y, 265 - 150 - (260 + 30) * 0.5f - 10);
}

// Sets the process's time zone for one test and puts the old one back.
class ZoneSetting {
public:
    explicit ZoneSetting(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneSetting() {
        if (saved) setenv("TZ", saved->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ZoneSetting(const ZoneSetting&) = delete;
    ZoneSetting& operator=(const ZoneSetting&) = delete;

private:
    std::optional<std::string> saved;
};

// The date `hours` east of Greenwich now.
Date DateAtOffset(int hours) {
    namespace chr = std::chrono;
    const chr::year_month_day ymd{chr::floor<chr::days>(chr::system_clock::now() + chr::hours(hours))};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// "Today" is the device's own date: 26 hours apart, the two zones never share a date, and at any moment
// at least one of them differs from the date in UTC.
TEST(CalendarToday, TodayIsTheDateWhereTheDeviceIs) {
    const struct {
        const char* zone;  // POSIX form: the offset is west of Greenwich
        int hoursEast;
    } zones[] = {{"LOC-14", 14}, {"LOC+12", -12}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        ZoneSetting setting(z.zone);
        const Date before = DateAtOffset(z.hoursEast);
        const Date today = Redizad::Today();
        const Date after = DateAtOffset(z.hoursEast);  // the same unless midnight fell in between
        EXPECT_TRUE(today == before || today == after) << today.year << "-" << today.month << "-" << today.day;
        EXPECT_EQ(Redizad::CurrentYear(), today.year);
    }
}

}  // namespace
