package com.AppCall.Utils;

import android.app.Activity;
import com.redizad.bridge.ShellBridge;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The app plug-in's billing and review class. Results go back to the shell's billing component on the
 * scene object "GooglePlayUtil" as messages. These are the desktop bodies: a purchase always succeeds
 * at once and the review flow finishes at once. A phone build keeps every signature and message and
 * replaces the bodies with Google Play Billing (BillingClient) and the in-app review API
 * (ReviewManager), whose listeners send the same messages from the thread they run on.
 */
public final class GooglePlayUtil {
    private static final String RECEIVER = "GooglePlayUtil";
    private static final AtomicInteger orders = new AtomicInteger();
    private static volatile Activity activity;
    private static volatile boolean gameReady;

    public GooglePlayUtil() {}

    private static void say(String line) {
        ShellBridge.log("GooglePlayUtil." + line);
    }

    private static String quoted(String text) {
        StringBuilder out = new StringBuilder("\"");
        for (char c : (text == null ? "" : text).toCharArray()) {
            if (c == '"' || c == '\\') out.append('\\').append(c);
            else if (c < 0x20) out.append(String.format("\\u%04x", (int) c));
            else out.append(c);
        }
        return out.append('"').toString();
    }

    // BillingClient.newBuilder(activity).setListener(...).enablePendingPurchases().build().startConnection(...).
    public void Init(Activity current) {
        activity = current;
        say("Init");
    }

    public static void OnTest(String text) {
        say("OnTest " + text);
    }

    public static void OnShowPay(String text) {
        say("OnShowPay " + text);
    }

    public static void appSetGameReady(boolean ready) {
        gameReady = ready;
        say("appSetGameReady " + ready);
    }

    // BillingClient.queryProductDetailsAsync; the details as JSON text.
    public static String appQuerySkuDetails() {
        say("appQuerySkuDetails");
        return "";
    }

    // BillingClient.queryPurchasesAsync; the purchases go back as a pay message.
    public static void appQueryPurchases() {
        say("appQueryPurchases");
        ShellBridge.sendMessage(RECEIVER, "OnReceivePayMessage", "{\"code\":0,\"purchases\":[]}");
    }

    // BillingClient.launchBillingFlow; its code returned, the purchase sent back by the listener.
    public static int appLaunchBillingFlow(String productId) {
        int order = orders.incrementAndGet();
        say("appLaunchBillingFlow " + productId + " -> 0");
        ShellBridge.sendMessage(RECEIVER, "OnReceivePayMessage",
                "{\"code\":0,\"productId\":" + quoted(productId) + ",\"orderId\":\"DESKTOP." + order
                        + "\",\"purchaseToken\":\"desktop-purchase-" + order + "\"}");
        return 0;
    }

    // ReviewManager.requestReviewFlow, then launchReviewFlow; the end goes back as a review message.
    public static void appLaunchReviewFlow() {
        say("appLaunchReviewFlow");
        ShellBridge.sendMessage(RECEIVER, "OnReceiveReviewMessage", "{\"code\":0}");
    }
}
