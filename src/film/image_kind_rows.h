// The disk and CD image kinds, one row a kind and one line a row: the image
// reader knows an image by these extensions (disk_image.cpp), the tools'
// completion offers them, and the build (cmake/film_kinds.cmake) reads the
// same lines to write the MIME types, the desktop entry that offers "Open
// with KINEMA" for them, the player's completion and the web page's manifest.
//
// KINEMA_IMAGE_KIND(".EXT", "MIME type", "comment", offered)
//   MIME type: "" for raw disks that no type names apart from other files
//   comment:   the MIME type's comment where KINEMA defines the type ("" where
//              shared-mime-info defines it)
//   offered:   1 where the desktop and the web page offer to open the kind
//              with KINEMA (never as the default: the emulators keep them)
KINEMA_IMAGE_KIND(".HDI", "application/x-pc98-hdi", "PC-98 hard disk image (HDI)", 1)
KINEMA_IMAGE_KIND(".NHD", "application/x-pc98-nhd", "PC-98 hard disk image (NHD)", 1)
KINEMA_IMAGE_KIND(".FDI", "application/x-pc98-fdi", "PC-98 floppy disk image (FDI)", 1)
KINEMA_IMAGE_KIND(".D88", "application/x-d88-floppy-image", "D88 floppy disk image", 1)
KINEMA_IMAGE_KIND(".D98", "application/x-d88-floppy-image", "", 1)
KINEMA_IMAGE_KIND(".88D", "application/x-d88-floppy-image", "", 1)
KINEMA_IMAGE_KIND(".HDM", "application/x-pc98-hdm", "PC-98 floppy disk image (HDM)", 1)
KINEMA_IMAGE_KIND(".ISO", "application/x-cd-image", "", 1)
KINEMA_IMAGE_KIND(".CUE", "application/x-cue", "", 0)
KINEMA_IMAGE_KIND(".BIN", "", "", 0)
KINEMA_IMAGE_KIND(".IMG", "", "", 0)
KINEMA_IMAGE_KIND(".FDD", "", "", 0)
KINEMA_IMAGE_KIND(".XDF", "", "", 0)
KINEMA_IMAGE_KIND(".DUP", "", "", 0)
KINEMA_IMAGE_KIND(".HDD", "", "", 0)
