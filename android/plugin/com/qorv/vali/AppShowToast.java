package com.qorv.vali;

import android.app.Activity;
import com.redizad.bridge.ShellBridge;

/** The plug-in's pay toast. Desktop body: the text goes to the log (a phone shows Toast.makeText). */
public final class AppShowToast {
    public AppShowToast() {}

    public void ShowToast(Activity activity, String text) {
        ShellBridge.log("AppShowToast.ShowToast " + text);
    }
}
