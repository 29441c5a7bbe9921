// The personal center ("person.html", 924 x 619): account name, package and expiry, balance and
// arrears, the automatic-renewal switch, and four tabs: buying packages, recharging with a card,
// changing the password, and the shared sub-accounts (shown once a share-info answer says the
// account takes part in sharing).
//
// Every action starts one worker and ends in a result message that becomes page changes and a
// message box. While one of the workers under the "请稍等..." layer runs (order, recharge,
// password change, unbind), or while the switch is switching, further submits of that kind are
// ignored; close and Escape still work. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/ui/windows/account_window.h"

namespace tvl::ui {

class CUserWindow : public AccountWindow {
public:
    static constexpr Point kSize{924, 619};
    enum Tab : int { kBuyTab = 0, kPayTab = 1, kPasswordTab = 2, kShareTab = 3 };

    CUserWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack);

    int currentTab() const { return currentTab_; }
    bool busy() const { return busy_; }
    bool switching() const { return switching_; }

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;
    bool handleKey(const KeyEventParams& params) override;
    std::intptr_t OnMessage(platform::Message& msg) override;

private:
    void selectTab(int index);
    void showTab(int index, bool selected);
    // The element a tab shows: the offer list container inside "packages" for the buy tab.
    Element contentOf(int index) const;

    void showBalance(bool withArrears);
    void showOffers(const platform::Message& msg);
    void showService(const platform::Message& msg);
    void showAutoPay();
    void showShares(const platform::Message& msg);
    void onResult(const platform::Message& msg);
    std::intptr_t confirmPayment(const platform::Message& msg);

    void recharge();
    void changePassword();
    void addSubAccount();
    void toggleAutoPay();
    void order(const Element& anchor);
    void unbind(const Element& anchor);
    // Shows the waiting layer and marks a layer worker as running.
    void beginBusy();
    void endBusy();

    Element mengceng_, username_, viplogo_, vipmsg_, deposit_, deposit2_, autopay_, autopayimg_,
        close_, packages_, offerList_, czsn_, chongzhi_, lxkf_, chpwd_, chpwdnew_, chpwdnewex_,
        changepwd_, addButton_, addButton2_, touxiang_;
    Element tabs_[4];
    int currentTab_ = kBuyTab;
    bool busy_ = false;
    bool switching_ = false;
};

}  // namespace tvl::ui
