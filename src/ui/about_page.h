// About page: the maker's logo, the plugin's and the controller's versions,
// and the maker's links. It holds no settings.
#pragma once

#include <array>

#include "platform/gdi.h"
#include "ui/link_label.h"
#include "ui/settings_page.h"

namespace veltra::ui {

// The logo, a JPEG picture of 525 x 140 pixels.
inline constexpr const char* kLogoResourceType = "JBITMAP";
inline constexpr int kLogoResourceId = 1010;

class AboutPage : public SettingsPage {
 public:
  // Made at the page's first initialisation and kept for the plugin's
  // lifetime; null when the picture could not be read.
  platform::Bitmap AboutLogo = nullptr;

 protected:
  const DialogResource& Resource() const override;
  std::intptr_t OnMessage(const platform::Message& message) override;

 private:
  void Initialise(platform::Window page);
  void PaintLogo(platform::Window page) const;

  std::array<LinkLabel, 3> links_;
};

}  // namespace veltra::ui
