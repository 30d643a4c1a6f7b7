// The compiled parts of the header-only Boost libraries, built once here (and with the
// sanitizers in the asan and fuzz builds, unlike the distribution's shared libraries).
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
