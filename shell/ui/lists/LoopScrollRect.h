#pragma once
// A vertical scroll view with pull-to-request wait panels and a stacking layout, for the module's
// list screens. Pulling the content down past its top (up past its bottom) by more than the top
// (bottom) wait panel's height shows that panel and tells its listener 1; releasing there asks for
// the request (2), releasing after pulling back abandons it (3, panel hidden). The module clears a
// pending panel (ClearTopStatus / ClearBottomStatus) when its request has finished. Items are made
// by the module; the layout stacks them top to bottom with `panelSpace` after each.
#include <functional>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiRect.h"

namespace Redizad {

class LoopScrollRect;

// Status numbers: 1 panel shown during a drag, 2 start the request, 3 pull abandoned.
using RequestHttpDelegate = std::function<void(int _status)>;

class RequestPanel {
public:
    virtual ~RequestPanel() = default;

    platform::Handle<platform::ui::UiRect> requestPanel;
    RequestHttpDelegate requestDelegate;
    float requestPanelHeight = 0;
    int requestOffsetStatus = 0;  // 0 idle, 1 pulled
    platform::Handle<platform::ui::UiRect> content;
    platform::Handle<platform::ui::UiRect> rectTransform;
    LoopScrollRect* owner = nullptr;
    float beforeHeight = 0;

    virtual bool InRequestRange() const { return false; }
    virtual void UpdateVerticalNormalizedPosition() {}

    bool Enabled() const { return static_cast<bool>(requestPanel); }
    float RequestHeight() const { return requestOffsetStatus != 0 ? requestPanelHeight : 0; }
    void Init(LoopScrollRect* _o, platform::ui::UiRect* _content, platform::ui::UiRect* _panel);
    void OnDrag();
    void OnEndDrag();
    void ClearStatus();

protected:
    void Notify(int status) const {
        if (requestDelegate) requestDelegate(status);
    }
    // Initialised (by Init) and its wait panel still alive.
    bool Live() const { return owner && Enabled() && content; }
    // The request (2) went out and is not cleared yet: later releases ask for nothing more.
    bool requested = false;
};

class RequestTopPanel final : public RequestPanel {
public:
    bool InRequestRange() const override;
    void UpdateVerticalNormalizedPosition() override;
};

class RequestBottomPanel final : public RequestPanel {
public:
    bool InRequestRange() const override;
    void UpdateVerticalNormalizedPosition() override;
};

class LoopScrollRect final : public platform::ui::ScrollView {
public:
    static constexpr const char* kTypeName = "Redizad.LoopScrollRect";

    LoopScrollRect() { horizontal = false; }

    RequestTopPanel requestTopPanel;
    RequestBottomPanel requestBottomPanel;
    float panelSpace = 50;
    platform::Vec2 padding{0, 0};  // x above the first item, y below the last
    std::vector<platform::Handle<platform::ui::UiRect>> controlPanels;
    float sizeFixed = 0;

    float RequestTopHeight() const { return requestTopPanel.RequestHeight() + padding.x; }
    float RequestBottomHeight() const { return requestBottomPanel.RequestHeight() + padding.y; }

    void UpdateControledContentSize();
    void UpdateAutoContentSize();
    void ClearTopStatus();
    void ClearBottomStatus();

    void OnWake() override;
    void OnStart() override;
    void OnDrag(platform::ui::PointerData& e) override;
    void OnEndDrag(platform::ui::PointerData& e) override;

private:
    // Finds the wait panels once the content is known (at wake for a stored template, at start for a
    // scroll view built in code).
    void InitPanels();
    void Layout(const std::vector<platform::ui::UiRect*>& items);
    bool panelsInited = false;
};

void RegisterListTypes();

}  // namespace Redizad
