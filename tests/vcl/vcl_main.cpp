// Runs the layer's tests inside one application on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
