// The module's store billing and review requests: each only calls the billing bridge's operation of
// the same meaning.
#include "shell/sdk/SDKInstance.h"
#include "shell/sdk/android/GooglePlayUtil.h"

namespace Redizad {

void SDKInstance::SetGameReadyGooglePay(bool ready) { GooglePlayUtil::GooglePay_SetGameReady(ready); }
std::string SDKInstance::QuerySkuDetailsGooglePay() { return GooglePlayUtil::GooglePay_QuerySkuDetails(); }
void SDKInstance::QueryPurchasesGooglePay() { GooglePlayUtil::GooglePay_QueryPurchases(); }
int SDKInstance::LaunchBillingFlowGooglePay(const std::string& productId) {
    return GooglePlayUtil::GooglePay_LaunchBillingFlow(productId);
}
void SDKInstance::LaunchReviewFlowGooglePay() { GooglePlayUtil::GoogleReview_LaunchReviewFlow(); }

}  // namespace Redizad
