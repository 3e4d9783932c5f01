#pragma once
// The update screen's message box for notices and upgrade questions. It keeps what it shows (text,
// which buttons) and the callbacks of the last Show/ShowOK; pressing a button closes the box and then
// calls that button's callback with the stored parameter.
#include <any>
#include <functional>
#include <string>

namespace Redizad {

class VersionMsgBox {
public:
    using DelegateOKCancel = std::function<void(std::any p)>;

    void Show(std::string desc, DelegateOKCancel delegateOK, DelegateOKCancel delegateCancel, std::any p = {});
    void ShowOK(std::string desc, DelegateOKCancel delegateOK, std::any p = {});
    void ShowPanel() { visible = true; }
    void ClosePanel() { visible = false; }

    // The buttons. Pressing a hidden button does nothing.
    void PressOK();
    void PressCancel();

    bool IsVisible() const { return visible; }
    bool CancelShown() const { return cancelShown; }
    const std::string& Text() const { return text_desc; }
    int ShowCount() const { return showCount; }

private:
    std::string text_desc;
    bool visible = false;
    bool cancelShown = true;
    int showCount = 0;
    DelegateOKCancel delegateOK;
    DelegateOKCancel delegateCancel;
    std::any param;
};

}  // namespace Redizad
