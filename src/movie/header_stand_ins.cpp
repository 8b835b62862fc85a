// Stand-ins until the container reader is written.
#include "movie/movie_header.h"

namespace kinema {

MovieHeader movieHeader;

uint16_t OpenMovie(const char*) { return 255; }

}  // namespace kinema
