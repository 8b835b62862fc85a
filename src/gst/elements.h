// The plugin's elements and type finders, registered by the plugin's entry:
// kinemademux (a film file into its picture stream and its sound stream),
// kinemavpkdec (VPK frames into pictures) and kinemaadpcmdec (ADPCM frames
// into sound).
#pragma once

#include <gst/gst.h>

namespace kinema::gst {

gboolean RegisterTypeFinders(GstPlugin* plugin);
gboolean RegisterDemuxer(GstPlugin* plugin);
gboolean RegisterVpkDecoder(GstPlugin* plugin);
gboolean RegisterAdpcmDecoder(GstPlugin* plugin);

}  // namespace kinema::gst
