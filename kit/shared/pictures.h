// The kit's table of loaded pictures (pictures.cpp).
#pragma once
#include <cstdint>

#include "../core/picture.h"

const Picture* FindPicture(int handle);  // null for an invalid handle
uint64_t PictureGeneration(int handle);  // changes whenever the picture is built again
void ResetTransparentColour();           // black, as Initialise leaves it
void ReloadPictures();                   // from their files, after the screen changed
void ReleasePictures();
