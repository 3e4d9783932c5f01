/*
 * Bridges the finished update and the module host. OnStart registers a static callback and then
 * adds the SDK component; the callback reaches OnSDKInited, which adds one of two module hosts by
 * build setting and ends this component.
 */
#include "shell/boot/EnterpointSelecter.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "shell/boot/BuildSettings.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "shell/hotfix_host/RefAssemblyEnterpoint.h"
#include "shell/sdk/SDKInstance.h"

void EnterpointSelecter::OnWake() { platform::Engine::Get().Screen().targetFrameRate = 60; }

void EnterpointSelecter::OnStart() {
    platform::Log::Info("=========================更新完成，初始化SDK=========================");
    // The static callback can outlive this component, so it captures a handle and does nothing
    // once the handle resolves to null.
    platform::Handle<EnterpointSelecter> self(this);
    // Set before SDKInstance is added, so a report made while that component starts up still finds
    // its receiver.
    Redizad::SDKInstance::OnSDKInited = [self](int state) {
        if (auto* selector = self.Get()) selector->OnSDKInited(state);
    };
    Owner().AddComponent<Redizad::SDKInstance>();
}

void EnterpointSelecter::OnSDKInited(int /*state*/) {
    if (IsDestroyed()) return;
    platform::Log::Info("=========================SDK初始化完成，进入游戏=========================");
    // A build whose module is a native library enters it by reflection; every other build interprets it.
    if (Redizad::BuildSettings::Get().nativeModuleEntry) {
        Owner().AddComponent<Redizad::RefAssemblyEnterpoint>();
    } else {
        Owner().AddComponent<Redizad::HotfixEnterpoint>();
    }
    platform::Engine::Get().Destroy(this);
}
