#pragma once
// Accelerate as the libraries call it: the vImage picture scaler only.
#include <vImage/vImage.h>
