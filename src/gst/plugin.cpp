// The plugin's entry: GStreamer loads the module and calls PluginInit.
#include <gst/gst.h>

#include "gst/elements.h"
#include "kinema_version.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  using namespace kinema::gst;
  return RegisterTypeFinders(plugin) && RegisterDemuxer(plugin) && RegisterVpkDecoder(plugin) &&
         RegisterAdpcmDecoder(plugin);
}

}  // namespace

#define PACKAGE "kinema"

// The licence stays "unknown" until the project declares one.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kinema, "KINEMA films: VDT, V16, VPK, SVD and SVX", PluginInit,
                  KINEMA_VERSION, GST_LICENSE_UNKNOWN, "kinema", "https://example.org/kinema")
