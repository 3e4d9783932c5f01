#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/ui/ScrollView.h"
#include "shell/ui/datepicker/DateControl.h"
#include "shell/ui/datepicker/DatePikcerMain.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using LoopDatePikcer::DatePikcerMain;
using LoopDatePikcer::DatePikcerScrollRect;
using LoopDatePikcer::DatePikcerType;

namespace {

constexpr float kRow = 40;

// A picker with year, month and day wheels side by side, each 7 rows of 40 units (pool of 8).
class Wheels : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        engine->Screen().height = 400;
        picker = Box("Picker", root, 0, 50, 390, 7 * kRow);
        year = Wheel("Year", 0, DatePikcerType::Year, 7);
        month = Wheel("Month", 130, DatePikcerType::Month, 7);
        day = Wheel("Day", 260, DatePikcerType::Day, 7);
        main = picker->AddComponent<DatePikcerMain>();
        main->YearSR.Set(year);
        main->MonthSR.Set(month);
        main->DaySR.Set(day);
        main->endYear = 2024;
        Frames(1);
    }
    // A wheel: viewport pivot at its top edge, content pinned to it, and a "CellTemp" row with "Value".
    DatePikcerScrollRect* Wheel(const std::string& name, float x, DatePikcerType type, int rows) {
        auto* w = ImageBox(name, picker, x, 0, 120, rows * kRow);
        w->GetComponent<UiRect>()->pivot = {0, 1};
        w->GetComponent<UiRect>()->SetAnchoredPosition({x, rows * kRow});
        w->AddComponent<RectClip>();
        auto* content = engine->CreateObject("Content", w)->AddComponent<UiRect>();
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, rows * kRow};
        auto* cell = engine->CreateObject("CellTemp", &content->Owner())->AddComponent<UiRect>();
        cell->anchorMin = {0, 1};
        cell->anchorMax = {1, 1};
        cell->pivot = {0.5f, 1};
        cell->sizeDelta = {0, kRow};
        auto* value = engine->CreateObject("Value", &cell->Owner())->AddComponent<UiRect>();
        value->Stretch();
        value->Owner().AddComponent<Text>();
        auto* sr = w->AddComponent<DatePikcerScrollRect>();
        sr->type = type;
        sr->content.Set(content);
        return sr;
    }
    // Drags a wheel's content by `rows` rows (positive: up, to later values) and lets go.
    void DragRows(DatePikcerScrollRect* wheel, float rows) {
        const Vec3 at = wheel->Owner().GetComponent<UiRect>()->WorldPosition();
        const Vec2 start{at.x + 60, at.y - 3.5f * kRow};
        const float dir = rows > 0 ? 1.0f : -1.0f;
        Press(start);
        MoveTo({start.x, start.y + 10 * dir});
        MoveTo({start.x, start.y + 10 * dir + rows * kRow});
        Release({start.x, start.y + 10 * dir + rows * kRow});
    }
    std::string CellText(const DatePikcerScrollRect* wheel, int cell) const {
        return wheel->cells[cell].text.Get()->text;
    }

    SceneObject* picker = nullptr;
    DatePikcerScrollRect *year = nullptr, *month = nullptr, *day = nullptr;
    DatePikcerMain* main = nullptr;
};

TEST_F(Wheels, RowsAndFillersOfEachWheel) {
    EXPECT_EQ(year->CellCount(), 8);
    year->SetDateValues(1900, 2024, 1900);
    EXPECT_EQ(year->itemCount, 131);
    EXPECT_TRUE(year->IsNeedLoopUse);
    EXPECT_NEAR(year->VerticalNormalizedPosition(), 1, 1e-5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CellText(year, i), "");
    EXPECT_EQ(CellText(year, 3), "1900");
    EXPECT_EQ(CellText(month, 3), "January");
    // The month wheel's 18 rows fit no pool of 8 either; its last three rows are blank.
    main->SetDate(2000, 12, 1);
    Frames(1);
    int blanks = 0;
    for (const auto& cell : month->cells) blanks += cell.value == DatePikcerScrollRect::kBlankAfter;
    EXPECT_GE(blanks, 3);
}

TEST_F(Wheels, SetDateAndReadBack) {
    main->SetDate(2001, 2, 3);
    EXPECT_EQ(main->GetDateMMDDYYYY(), "02/03/2001");
    // Never an impossible date: the days follow the month set, values out of range are clamped.
    for (auto [y, m, d, text] : {std::tuple{2023, 2, 31, "02/28/2023"}, std::tuple{2024, 2, 30, "02/29/2024"},
                                 std::tuple{2024, 13, 40, "12/31/2024"}, std::tuple{1800, 4, 31, "04/30/1900"}}) {
        SCOPED_TRACE(text);
        main->SetDate(y, m, d);
        EXPECT_EQ(main->GetDateMMDDYYYY(), text);
    }
}

TEST_F(Wheels, LeapFebruaryShortensTheDayWheelWithAnAnimatedMove) {
    main->SetDate(2024, 3, 31);
    EXPECT_EQ(day->itemCount, 31 + 6);
    Frames(1);
    DragRows(month, -1);  // one row back: February
    EXPECT_EQ(month->SelectedValue, 2);
    EXPECT_EQ(day->itemCount, 29 + 6);
    EXPECT_EQ(day->SelectedValue, 29);
    EXPECT_EQ(main->GetDateMMDDYYYY(), "02/29/2024");
    const float target = 1 - (28 * kRow) / (35 * kRow - 7 * kRow);
    Frames(6);  // 0.1 s: still moving
    EXPECT_GT(std::fabs(day->VerticalNormalizedPosition() - target), 1e-3);
    Frames(8);
    EXPECT_NEAR(day->VerticalNormalizedPosition(), target, 1e-3);
}

TEST_F(Wheels, DragSnapsToTheNearestValueAndNeverToAFiller) {
    main->SetDate(1990, 6, 15);
    Frames(1);
    DragRows(year, 2.3f);
    EXPECT_EQ(year->SelectedValue, 1992);
    Frames(20);
    EXPECT_NEAR(year->Content()->AnchoredPosition().y, (1992 - 1900) * kRow, 0.5f);
    // Pulled far past the first value, the middle row is a filler: the wheel takes its first value.
    main->SetDate(1900, 6, 15);
    Frames(1);
    DragRows(year, -5);
    EXPECT_EQ(year->SelectedValue, 1900);
    Frames(30);
    EXPECT_NEAR(year->VerticalNormalizedPosition(), 1, 1e-3);
}

TEST_F(Wheels, PoolRecyclesCellsAndOneValueRangesStayFinite) {
    auto* tall = Wheel("Tall", 0, DatePikcerType::Year, 8);  // pool of 9
    ASSERT_TRUE(tall->Init());
    ASSERT_EQ(tall->CellCount(), 9);
    tall->SetDateValues(1900, 2024, 1900);
    tall->Content()->SetAnchoredPosition({0, 20 * kRow});
    tall->Refresh(false);
    EXPECT_EQ(tall->posoff, 20);
    EXPECT_EQ(tall->cells[2].Id, 20);
    EXPECT_EQ(tall->cells[1].Id, 28);
    EXPECT_FLOAT_EQ(tall->cells[1].rectTransform->AnchoredPosition().y, -28 * kRow);

    tall->SetDateValues(5, 5, 5);
    EXPECT_TRUE(std::isfinite(tall->VerticalNormalizedPosition()));
    EXPECT_EQ(tall->SelectedValue, 5);
    // Ranges from a template are bounded: backwards gives one value, a huge one its last 10000.
    tall->SetDateValues(5, 3, 5);
    EXPECT_EQ(tall->itemCount, 1 + 6);
    tall->SetDateValues(-2000000000, 2000000000, 0);
    EXPECT_EQ(tall->itemCount, DatePikcerScrollRect::kMaxValues + 6);
    EXPECT_EQ(tall->startValue, 2000000000 - DatePikcerScrollRect::kMaxValues + 1);
}

// A drum wheel of days: a 200-unit window with a content laid out by a vertical layout (40-unit rows,
// spacing 10) and a highlight line on the third row.
class Drum : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto* frame = Box("Frame", root, 100, 50, 120, 200);
        auto* wheel = ImageBox("DayWheel", frame, 0, 0, 120, 200);
        auto* content = engine->CreateObject("Content", wheel)->AddComponent<UiRect>();
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, 200};
        auto* layout = content->Owner().AddComponent<LayoutGroup>();
        layout->spacing = 10;
        layout->controlChildWidth = layout->forceExpandWidth = true;
        auto* row = engine->CreateObject("Text", &content->Owner())->AddComponent<UiRect>();
        row->sizeDelta = {120, 40};
        row->Owner().AddComponent<Text>();
        Box("HighlightTarget", frame, 0, 200 - 20 - 2 * 50, 120, 0);
        Frames(1);
        control = wheel->AddComponent<Redizad::DateControl>();
        control->_itemtype = Redizad::DateControl::ItemType::_day;
        Frames(5);
        contentObject = &content->Owner();
    }
    std::string FirstRow() const { return contentObject->Child(0)->Name(); }
    void DragBy(float dy) {
        Press({160, 150});
        MoveTo({160, 150 + (dy > 0 ? 10.0f : -10.0f)});
        MoveTo({160, 150 + (dy > 0 ? 10.0f : -10.0f) + dy});
        Release({160, 150 + (dy > 0 ? 10.0f : -10.0f) + dy});
    }
    Redizad::DateControl* control = nullptr;
    SceneObject* contentObject = nullptr;
};

TEST_F(Drum, RowsCycleEndlesslyAndTheHighlightedRowIsPublished) {
    ASSERT_EQ(control->textList.size(), 31u);
    EXPECT_FLOAT_EQ(control->itemHeight, 45);
    Redizad::DateControl::_year = 2024;
    Redizad::DateControl::_month = 3;
    EXPECT_EQ(Redizad::DateControl::GetDateInfo(), "2024-3-3");
    EXPECT_EQ(FirstRow(), "1");
    DragBy(46);  // one step up: the top row goes to the end
    EXPECT_EQ(FirstRow(), "2");
    EXPECT_EQ(contentObject->Child(30)->Name(), "1");
    EXPECT_EQ(Redizad::DateControl::GetDateInfo(), "2024-3-4");
    DragBy(-46);
    DragBy(-46);  // two steps down: the last rows come to the front
    EXPECT_EQ(FirstRow(), "31");
    EXPECT_EQ(Redizad::DateControl::GetDateInfo(), "2024-3-2");
    EXPECT_FLOAT_EQ(contentObject->GetComponent<UiRect>()->AnchoredPosition().y, control->conentLimit);
}

}  // namespace
