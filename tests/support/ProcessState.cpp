/*
 * Returns process-wide state to its starting values by calling the reset function of each platform
 * and shell component in turn, and by emptying the hooks and the app domain that are plain static
 * members. It keeps nothing itself, so the order is written out here and a component with new
 * static state needs its own call in the function. The fixtures run it on both sides of a test, so
 * each call has to work on state that is already reset.
 */
#include "tests/support/ProcessState.h"

#include "platform/engine/SceneMessages.h"
#include "platform/files/WriteFault.h"
#include "platform/ui/Graphic.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BuildSettings.h"
#include "shell/boot/LocalAppConfig.h"
#include "shell/boot/LocalConfig.h"
#include "shell/boot/Starter.h"
#include "shell/boot/Utils.h"
#include "shell/hotfix_host/HotfixCallQueue.h"
#include "shell/hotfix_host/HotfixEnterpoint.h"
#include "shell/hotfix_host/RediZadEventDispatcher.h"
#include "shell/net/ActionStepAnalyzer.h"
#include "shell/net/ClientIPs.h"
#include "shell/net/WebRequestAnalyzer.h"
#include "shell/sdk/FestivalIdDictionary.h"
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/SDKKeyValues.h"
#include "shell/sdk/android/AppCallJava.h"
#include "shell/update/InstalledFiles.h"
#include "shell/update/VersionUpdater.h"

namespace rztest {

void ResetProcessState() {
    platform::files::FailWriteAfter(0);
    platform::SceneMessages::Clear();
    platform::ui::SpriteLibrary::Clear();

    AppConfig::ResetForTests();
    Redizad::LocalAppConfig::ResetForTests();
    LocalConfig::ResetForTests();
    Redizad::BuildSettings::ResetForTests();
    Redizad::Utils::ResetForTests();
    Redizad::Starter::ResetForTests();  // also the web client, the signing key and settings sources
    Redizad::VersionUpdater::ResetForTests();
    // A hook set by one test may refer to objects that end with that test, so it must be null
    // before another test can trigger it.
    Redizad::InstalledFiles::recordFaultForTests = nullptr;
    Redizad::InstalledFiles::CloseAll();

    Redizad::HotfixCallQueue::ResetForProcessStart();
    Redizad::HotfixEnterpoint::ResetForTests();
    // The domain is emptied separately from the reset above, so the next test cannot meet code
    // that an earlier one loaded.
    Redizad::HotfixEnterpoint::appdomain.reset();
    Redizad::HotfixEnterpoint::isTestBuild = nullptr;
    Redizad::HotfixEnterpoint::onRegistrationStep = nullptr;
    Redizad::RediZadEventDispatcher::openDeliveryWindow = nullptr;

    Redizad::SDKInstance::ResetForTests();  // also AppCallJava
    Redizad::SDKKeyValues::ResetForTests();
    Redizad::FestivalIdDictionary::ResetForTests();

    Redizad::NetWork::WebRequestAnalyzer::ResetForTests();
    Redizad::NetWork::ActionStepAnalyzer::ResetForTests();
    Redizad::ClientIPs::ResetForTests();
}

}  // namespace rztest
