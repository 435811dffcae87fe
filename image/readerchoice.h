// Which reader delivers an image's rows, and why.
//
// The header reader and its own strip reading read what they always read,
// with the same values and notices. A file that they would refuse or flag
// only for what libtiff decodes (compression, tiles, a plane per sample,
// BigTIFF, 2 or 16 bits, a grey palette, an RGB image when a channel is
// chosen) is read through libtiff instead: app.image then describes the
// rows as libtiff delivers them, no questionable tag is flagged and no
// notice 5 is raised for it. Both programs open an image through this.
#pragma once

// Reads the header of app.imageFileName into app.image and chooses its
// reader (app.image.reader, with app.image.readerReason), reading colour
// as app.colorChannel says. Raises the header reader's notices only when
// its reading stands. When libtiff was asked but cannot decode the rows,
// app.image.undecodable says why ("float samples").
void readImageHeader();
