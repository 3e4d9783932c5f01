#include "shell/update/VersionMsgBox.h"

namespace Redizad {

void VersionMsgBox::Show(std::string desc, DelegateOKCancel ok, DelegateOKCancel cancel, std::any p) {
    param = std::move(p);
    delegateOK = std::move(ok);
    delegateCancel = std::move(cancel);
    text_desc = std::move(desc);
    cancelShown = true;
    ++showCount;
    ShowPanel();
}

void VersionMsgBox::ShowOK(std::string desc, DelegateOKCancel ok, std::any p) {
    param = std::move(p);
    delegateOK = std::move(ok);
    delegateCancel = nullptr;
    text_desc = std::move(desc);
    cancelShown = false;
    ++showCount;
    ShowPanel();
}

void VersionMsgBox::PressOK() {
    if (!visible) return;
    ClosePanel();
    // A copy: the callback may show the box again and replace the stored one.
    auto callback = delegateOK;
    if (callback) callback(param);
}

void VersionMsgBox::PressCancel() {
    if (!visible || !cancelShown) return;
    ClosePanel();
    auto callback = delegateCancel;
    if (callback) callback(param);
}

}  // namespace Redizad
