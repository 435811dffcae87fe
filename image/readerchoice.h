// Which reader delivers an image's rows, and why.
//
// The header reader and its own strip reading read what they always read,
// with the same values and notices. A file that they would refuse or flag
// only for what libtiff decodes (compression, tiles, a plane per sample,
// BigTIFF, 2 or 16 bits, a grey palette, an RGB image when a channel is
// chosen) is read through libtiff instead: the pass's image then describes the
// rows as libtiff delivers them, no questionable tag is flagged and no
// notice 5 is raised for it. Both programs open an image through this.
#pragma once

#include "image/imagepass.h"

// Reads the header of pass.fileName into pass.image and chooses its reader
// (image.reader, with image.readerReason; the pass reads its rows through
// rowReaderOf(image.reader)), reading colour as pass.colorChannel says.
// Raises the header reader's notices only when its reading stands. When
// libtiff was asked but cannot decode the rows, image.undecodable says why
// ("float samples").
void readImageHeader(ImagePass& pass);
