// The hollow-out mask and the clip proxy: the hole and the clip in the rendered picture, and the
// pointer path through the hole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "shell/ui/masks/ClipProxy.h"
#include "shell/ui/masks/HollowOutMask.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Hotfix::ClipProxy;
using Redizad::HollowOutMask;
using platform::render::Rgba;

namespace {

const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};
const Rgba kRedPixel{255, 0, 0, 255};
const Rgba kBluePixel{0, 0, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

class MaskTest : public rztest::UiTest {
protected:
    Image* Paint(SceneObject* o, Color c) {
        auto* image = o->GetComponent<Image>();
        image->color = c;
        return image;
    }
    Rgba Pixel(float x, float y) { return renderer.Render().AtScreen(x, y); }
    render::Renderer renderer;
};

// Centres the rectangle on `pos` from the parent's centre, with the pivot at its centre.
SceneObject* Centered(SceneObject* o, Vec2 pos, Vec2 size) {
    auto* r = o->GetComponent<UiRect>();
    r->anchorMin = r->anchorMax = r->pivot = {0.5f, 0.5f};
    r->sizeDelta = size;
    r->SetAnchoredPosition(pos);
    return o;
}

TEST_F(MaskTest, FullScreenMaskHasItsHoleOverTheTargetAndLetsTapsThroughIt) {
    engine->Screen().width = 1080;
    engine->Screen().height = 1920;
    auto* below = ImageBox("Below", root, 0, 0, 1080, 1920)->AddComponent<Button>();
    int belowClicks = 0, maskClicks = 0;
    const auto sub = below->onClick.AddListener([&] { ++belowClicks; });
    auto* target = Centered(Box("Target", root, 0, 0, 0, 0), {0, 0}, {200, 100});
    auto* maskObject = Centered(Box("Mask", root, 0, 0, 0, 0), {0, 0}, {1080, 1920});
    auto* mask = maskObject->AddComponent<HollowOutMask>();
    mask->onClick = [&] { ++maskClicks; };
    mask->SetTarget(target->GetComponent<UiRect>());
    EXPECT_EQ(mask->_targetMin.x, -100);
    EXPECT_EQ(mask->_targetMin.y, -50);
    EXPECT_EQ(mask->_targetMax.x, 100);
    EXPECT_EQ(mask->_targetMax.y, 50);
    UiMesh mesh;
    mask->PopulateMesh(mesh);
    ASSERT_EQ(mesh.vertices.size(), 8u);
    ASSERT_EQ(mesh.indices.size(), 24u);
    EXPECT_EQ(mesh.vertices[0].position.x, -540);
    EXPECT_EQ(mesh.vertices[0].position.y, 960);
    EXPECT_EQ(mesh.vertices[5].position.x, 100);
    EXPECT_EQ(mesh.vertices[5].position.y, 50);
    Frames(1);
    Click({540, 960});  // the centre: through the hole
    EXPECT_EQ(belowClicks, 1);
    EXPECT_EQ(maskClicks, 0);
    Click({5, 1915});  // a corner: on the mask
    EXPECT_EQ(belowClicks, 1);
    EXPECT_EQ(maskClicks, 1);
}

TEST_F(MaskTest, RenderedMaskDimsAllButTheHoleAndFollowsItsTarget) {
    Paint(ImageBox("Back", root, 0, 0, 400, 300), kRed);
    auto* target = Box("Target", root, 100, 100, 80, 60);
    auto* frame = Box("Frame", root, 0, 0, 10, 10);
    auto* mask = Box("Mask", root, 0, 0, 400, 300)->AddComponent<HollowOutMask>();
    mask->color = kBlue;
    mask->_frame.Set(frame->GetComponent<UiRect>());
    mask->SetTarget(target->GetComponent<UiRect>());
    Frames(1);
    const struct {
        Vec2 at;
        Rgba expected;
    } before[] = {{{140, 130}, kRedPixel}, {{102, 102}, kRedPixel}, {{178, 158}, kRedPixel},
                  {{98, 130}, kBluePixel}, {{140, 162}, kBluePixel}, {{5, 5}, kBluePixel}, {{395, 295}, kBluePixel}};
    for (const auto& c : before) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        EXPECT_EQ(Pixel(c.at.x, c.at.y), c.expected);
    }

    // Moving and resizing through SetTarget(pos, size): the hole follows on the next frame, and the
    // frame gets 1.2 times the size at the same place.
    mask->SetTarget({250, 50}, {40, 40});
    auto* frameRect = frame->GetComponent<UiRect>();
    EXPECT_EQ(frameRect->AnchoredPosition().x, 250);
    EXPECT_EQ(frameRect->AnchoredPosition().y, 50);
    EXPECT_FLOAT_EQ(frameRect->sizeDelta.x, 48);
    EXPECT_FLOAT_EQ(frameRect->sizeDelta.y, 48);
    Frames(1);
    EXPECT_EQ(Pixel(140, 130), kBluePixel);
    EXPECT_EQ(Pixel(270, 70), kRedPixel);
}

TEST_F(MaskTest, MaskWithoutAHoleIsAWholeRectangleThatTakesEveryTap) {
    struct Case {
        const char* name;
        bool target;
    };
    for (const Case c : {Case{"no target", false}, Case{"zero-sized target at the origin", true}}) {
        SCOPED_TRACE(c.name);
        auto* maskObject = Box("Mask", root, 0, 0, 400, 300);
        maskObject->GetComponent<UiRect>()->pivot = {0, 0};
        auto* mask = maskObject->AddComponent<HollowOutMask>();
        mask->color = kBlue;
        int clicks = 0;
        mask->onClick = [&] { ++clicks; };
        if (c.target) {
            mask->SetTarget(Box("Dot", maskObject, 0, 0, 0, 0)->GetComponent<UiRect>());
        } else {
            mask->SetTarget({30, 30}, {50, 50});  // without a target: nothing changes
        }
        Frames(1);
        UiMesh mesh;
        mask->PopulateMesh(mesh);
        EXPECT_EQ(mesh.vertices.size(), 4u);
        EXPECT_EQ(Pixel(200, 150), kBluePixel);
        if (!c.target) {
            Click({200, 150});
            EXPECT_EQ(clicks, 1);
        }
        engine->Destroy(maskObject);
        Frames(1);
    }
}

TEST_F(MaskTest, ClipProxyHandsTheClipOnToItsListedGraphics) {
    // A clipper over the left half; the proxy sits under it, the listed graphic elsewhere.
    auto* clipper = Box("Clip", root, 0, 0, 200, 300);
    clipper->AddComponent<RectClip>();
    auto* proxyObject = Box("Proxy", clipper, 0, 0, 200, 300);
    auto* outside = Paint(ImageBox("Outside", root, 100, 100, 200, 100), kRed);
    auto* proxy = proxyObject->AddComponent<ClipProxy>();
    proxy->_manualMaskables.emplace_back().Set(outside);
    proxy->OnWake();  // the list is read at wake; this proxy was added before its list was set
    std::vector<Rect> clips;
    const auto sub = proxy->onSetClipRect.AddListener([&](Rect r, bool valid) {
        if (valid) clips.push_back(r);
    });
    Frames(1);
    EXPECT_EQ(Pixel(150, 150), kRedPixel);
    EXPECT_EQ(Pixel(250, 150), kBlack);  // cut off at the clipper's edge
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.back().width, 200);
    // Taps follow the clip too.
    auto* button = outside->Owner().AddComponent<Button>();
    int clicks = 0;
    const auto click = button->onClick.AddListener([&] { ++clicks; });
    Click({250, 150});
    EXPECT_EQ(clicks, 0);
    Click({150, 150});
    EXPECT_EQ(clicks, 1);
}

TEST_F(MaskTest, ClipProxyCullsEachListedGraphicByItsOwnBounds) {
    // The listed graphics come before the proxy in drawing order, so the proxy's cull is the last word.
    auto* across = Paint(ImageBox("Across", root, 150, 10, 100, 50), kRed);
    auto* beyond = Paint(ImageBox("Beyond", root, 250, 100, 100, 50), kRed);
    auto* clipper = Box("Clip", root, 0, 0, 200, 300);
    clipper->AddComponent<RectClip>();
    auto* proxy = Box("Proxy", clipper, 0, 0, 200, 300)->AddComponent<ClipProxy>();
    proxy->_manualMaskables.emplace_back().Set(across);
    proxy->_manualMaskables.emplace_back().Set(beyond);
    proxy->OnWake();
    int culls = 0;
    const auto sub = proxy->onCull.AddListener([&](Rect, bool) { ++culls; });
    Frames(1);
    EXPECT_GT(culls, 0);
    EXPECT_FALSE(across->IsCulled());
    EXPECT_TRUE(beyond->IsCulled());
    EXPECT_EQ(Pixel(175, 35), kRedPixel);
    EXPECT_EQ(Pixel(300, 125), kBlack);
}

TEST_F(MaskTest, ClipProxyWithoutAListClipsWhatWasActiveBelowItAtWake) {
    auto* clipper = Box("Clip", root, 0, 0, 200, 300);
    clipper->AddComponent<RectClip>();
    auto* proxyObject = Box("Proxy", clipper, 0, 0, 200, 300);
    // Graphics below the proxy that are moved out from under the clipper: only the listed one stays
    // clipped.
    auto* early = Paint(ImageBox("Early", proxyObject, 100, 200, 200, 50), kRed);
    auto* inactive = Paint(ImageBox("Inactive", proxyObject, 100, 100, 200, 50), kBlue);
    inactive->Owner().SetActive(false);
    proxyObject->AddComponent<ClipProxy>();
    inactive->Owner().SetActive(true);
    auto* late = Paint(ImageBox("Late", proxyObject, 100, 20, 200, 50), kRed);
    for (Graphic* g : {static_cast<Graphic*>(early), static_cast<Graphic*>(inactive), static_cast<Graphic*>(late)}) {
        g->Owner().SetParent(root);
    }
    Frames(1);
    EXPECT_EQ(Pixel(150, 225), kRedPixel);
    EXPECT_EQ(Pixel(250, 225), kBlack);      // listed at wake: clipped
    EXPECT_EQ(Pixel(250, 125), kBluePixel);  // inactive at wake: not listed
    EXPECT_EQ(Pixel(250, 45), kRedPixel);    // added later: not listed
}

}  // namespace
