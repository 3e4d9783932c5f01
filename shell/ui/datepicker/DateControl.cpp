/*
 * Runs a drum wheel whose rows are a fixed set of clones that change places instead of being
 * created while scrolling. OnWake finds the content and the highlight line, and OnStart builds and
 * measures the rows, which Step depends on. Drag events go to Step, which shifts the content by
 * whole row pitches, lets WrapUp or WrapDown reorder the siblings, and has StyleRows restyle the
 * result. StyleRows is also where a selection is made: the row near the line writes its number to
 * the static of its unit, which GetDateInfo joins into text.
 */
#include "shell/ui/datepicker/DateControl.h"

#include <charconv>
#include <cmath>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/CloneUi.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/datepicker/DateCalc.h"

namespace Redizad {

using platform::ui::UiRect;

// Shared by the wheels of all pickers, so two pickers on screen write to the same three values.
// Each stays 0 until a row of its unit has been styled on the highlight line.
int DateControl::_year = 0;
int DateControl::_month = 0;
int DateControl::_day = 0;

// Keys must be in increasing x, because the first key at or past t ends the search. With keys (0,
// 0) and (1, 0.5), t = 0.5 gives 0.25.
float FloatCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().x) return keys.front().y;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const platform::Vec2 a = keys[i - 1], b = keys[i];
        if (t <= b.x) return b.x > a.x ? a.y + (b.y - a.y) * (t - a.x) / (b.x - a.x) : b.y;
    }
    return keys.back().y;
}

std::string DateControl::GetDateInfo() {
    return std::to_string(_year) + "-" + std::to_string(_month) + "-" + std::to_string(_day);
}

// Both lookups may fail: without the content OnStart builds nothing, and without the highlight
// line StyleRows neither styles nor publishes.
void DateControl::OnWake() {
    if (platform::SceneObject* c = Owner().FindChild("Content")) conentRect = c->GetComponent<UiRect>();
    if (platform::SceneObject* p = Owner().Parent()) {
        if (platform::SceneObject* t = p->FindChild("HighlightTarget")) targetRec = t->GetComponent<UiRect>();
    }
}

namespace {

platform::FrameTask StyleLater(DateControl* self) {
    co_await platform::WaitSeconds(0.05);
    self->StyleRows();
}

}  // namespace

void DateControl::OnStart() {
    UiRect* content = conentRect.Get();
    platform::SceneObject* temp = content ? content->Owner().FindChild("Text") : nullptr;
    if (!content || !temp) {
        platform::Log::Warning("DateControl: " + Owner().Name() + " has no \"Content\" with a \"Text\" row; wheel stays empty");
        return;
    }
    // The day wheel has 31 rows whatever the month. The year wheel has ten rows ending at the last
    // year: 2024 gives 2015 to 2024.
    int first = 1, last = 31;
    if (_itemtype == ItemType::_month) last = 12;
    if (_itemtype == ItemType::_year) {
        last = endYear > 0 ? endYear : CurrentYear();
        first = last - 9;
    }
    for (int v = first; v <= last; ++v) {
        platform::SceneObject* row = platform::ui::CloneUiTree(*temp, &content->Owner());
        row->SetName(std::to_string(v));
        auto* text = row->GetComponent<platform::ui::Text>();
        if (text) text->text = std::to_string(v);
        // Added even when the clone has no Text, so the list still counts every row; users of the
        // list skip the empty handles.
        textList.emplace_back(text);
    }
    // The template can go only after the loop, since each row is cloned from it.
    platform::Engine::Get().Destroy(temp);
    built = true;
    itemNum = static_cast<float>(textList.size());
    const platform::SceneObject* parent = content->Owner().Parent();
    const UiRect* parentRect = parent ? parent->GetComponent<UiRect>() : nullptr;
    contentParentHeight = parentRect ? parentRect->Size().y : 0;
    const auto* layout = content->Owner().GetComponent<platform::ui::LayoutGroup>();
    conentSpacing = layout ? layout->spacing * 0.5f : 0;
    const platform::ui::Text* firstRow = textList.empty() ? nullptr : textList.front().Get();
    const UiRect* firstRect = firstRow ? firstRow->GetUiRect() : nullptr;
    const platform::Vec2 firstSize = firstRect ? firstRect->Size() : platform::Vec2{};
    // The distance one drag step covers. It stays 0 if the first row cannot be measured and there
    // is no spacing, and Step then does nothing.
    itemHeight = firstSize.y + conentSpacing;
    // The content's resting height, to which Step returns it after each wrap. An even count has no
    // middle row, so the content rests off centre: 12 rows at a pitch of 45 give 25, while 31 rows
    // give 0.
    conentLimit = static_cast<int>(itemNum) % 2 == 1 ? 0 : (itemHeight + 5) * 0.5f;
    content->SetAnchoredPosition({content->AnchoredPosition().x, conentLimit});
    deltaX = firstSize.x;
    deltaY = firstSize.y;
    Relayout();
    StartTask(StyleLater(this));
}

void DateControl::OnEnabled() {
    // Enabling can come before OnStart, when there are no rows yet; OnStart schedules its own
    // first styling.
    if (built) StartTask(StyleLater(this));
}

void DateControl::Relayout() {
    if (UiRect* content = conentRect.Get()) {
        if (auto* layout = content->Owner().GetComponent<platform::ui::LayoutGroup>()) layout->Apply();
    }
}

void DateControl::OnBeginDrag(platform::ui::PointerData& e) { oldDragPos = {e.position.x, e.position.y, 0}; }

void DateControl::OnDrag(platform::ui::PointerData& e) { Step(e); }

void DateControl::OnEndDrag(platform::ui::PointerData& e) { Step(e); }

void DateControl::MoveContent(float dy) {
    if (UiRect* content = conentRect.Get()) {
        const platform::Vec2 p = content->AnchoredPosition();
        content->SetAnchoredPosition({p.x, p.y + dy});
    }
}

// Moves at most one row per event. The drag origin advances by the step, not to the pointer, so
// the remainder counts toward the next row: at a pitch of 40, a drag from 100 to 150 moves one
// row, sets the origin to 140 and keeps 10.
void DateControl::Step(const platform::ui::PointerData& e) {
    UiRect* content = conentRect.Get();
    // Written as a negation so that a NaN pitch is refused as well. With a pitch of 0, every event
    // would pass the distance test below.
    if (!built || !content || !(itemHeight > 0)) return;
    newDragPos = {e.position.x, e.position.y, 0};
    if (std::fabs(newDragPos.y - oldDragPos.y) >= itemHeight) {
        const float step = newDragPos.y > oldDragPos.y ? itemHeight : -itemHeight;
        MoveContent(step);
        oldDragPos.y += step;
        StyleRows();
    }
    // The content is now a pitch above its rest. Moving the top row to the end and the content
    // back by the same pitch leaves the content near its rest, so the wheel can turn without
    // limit.
    if (content->AnchoredPosition().y > conentLimit) {
        WrapUp();
        MoveContent(-itemHeight);
    }
    if (content->AnchoredPosition().y < conentLimit) {
        WrapDown();
        MoveContent(itemHeight);
    }
    StyleRows();
}

// Sends rows above the first pitch to the end: at a pitch of 40, a row at -20 moves and one at -60
// stays. Only the sibling order changes, textList keeps its order, and Relayout then places the
// rows by their new order.
void DateControl::WrapUp() {
    itemHeight_min = -itemHeight;
    for (const auto& h : textList) {
        platform::ui::Text* t = h.Get();
        const UiRect* r = t ? t->GetUiRect() : nullptr;
        if (!r || r->AnchoredPosition().y <= itemHeight_min) continue;
        t->Owner().SetAsLastSibling();
        platform::Log::Info("+");
    }
    platform::Log::Info(platform::Log::Format("{0}", itemHeight_min));
    Relayout();
}

void DateControl::WrapDown() {
    // Rows below this height go to the front. Twelve month rows at a pitch of 45 give -540; the
    // day wheel's limit lies 95 lower.
    itemHeight_max = itemNum * -itemHeight - (_itemtype == ItemType::_day ? 95.0f : 0.0f);
    for (const auto& h : textList) {
        platform::ui::Text* t = h.Get();
        const UiRect* r = t ? t->GetUiRect() : nullptr;
        if (!r || r->AnchoredPosition().y >= itemHeight_max) continue;
        t->Owner().SetAsFirstSibling();
        platform::Log::Info("-");
    }
    platform::Log::Info(platform::Log::Format("{0}", itemHeight_max));
    Relayout();
}

void DateControl::StyleRows() {
    const UiRect* target = targetRec.Get();
    if (!target) return;
    // World positions are compared because the line and the rows have different parents.
    const float lineY = target->WorldPosition().y;
    for (const auto& h : textList) {
        platform::ui::Text* t = h.Get();
        const UiRect* r = t ? t->GetUiRect() : nullptr;
        if (!r) continue;
        const float a = std::fabs(r->WorldPosition().y - lineY);
        // The curves take the distance as a share of the parent's height: 50 units in a parent 200
        // high is 0.25. An unknown height counts as no distance.
        const float rel = contentParentHeight > 0 ? a / contentParentHeight : 0;
        const float s = std::fabs(curve_scale.Evaluate(rel));
        const float c = std::fabs(curve_color.Evaluate(rel));
        // Within 15 units the row counts as selected. If two rows are that close, the one later in
        // textList publishes last and wins.
        if (a < 15) {
            t->color = itemColor_hig;
            int value = 0;
            const auto [end, ec] = std::from_chars(t->text.data(), t->text.data() + t->text.size(), value);
            // The whole text must be a number; otherwise the row is highlighted but the shared
            // value stays as it was.
            if (ec == std::errc() && end == t->text.data() + t->text.size()) {
                if (_itemtype == ItemType::_year) _year = value;
                else if (_itemtype == ItemType::_month) _month = value;
                else _day = value;
            }
        } else {
            t->color = {0, 0, 0, 1 - c};
        }
        // Height shrinks three times as fast as width: s = 0.1 gives 0.9 wide and 0.7 high.
        t->Owner().localScale = {1 - s, 1 - 3 * s, 1 - s};
    }
}

void RegisterDateControlTypes() {
    using D = DateControl;
    // Makes a field reader for one curve member. The keys go into a local curve first, so a
    // malformed key rejects the field and leaves the present curve untouched. The order of the
    // keys is not checked here, though Evaluate relies on it.
    auto curve = [](FloatCurve D::*member) {
        return [member](platform::Component& c, const platform::Json& v) {
            // [[t, value], ...] in increasing t.
            if (!v.is_array() || v.size() > 256) return false;
            FloatCurve out;
            for (const auto& k : v) {
                platform::Vec2 key;
                if (!platform::detail::ReadField(k, key)) return false;
                out.keys.push_back(key);
            }
            static_cast<D&>(c).*member = std::move(out);
            return true;
        };
    };
    platform::ComponentRegistry::Register<D>(D::kTypeName)
        .Field("_itemtype", platform::ui::EnumField(&D::_itemtype, {"_year", "_month", "_day"}))
        .Field("curve_scale", curve(&D::curve_scale))
        .Field("curve_color", curve(&D::curve_color))
        .Field("itemColor_hig", &D::itemColor_hig)
        .Field("endYear", &D::endYear);
}

}  // namespace Redizad
