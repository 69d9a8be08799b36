// Compiled by the layering tests with a header named by PROBE_HEADER, as a
// part of the target it is built for: the build must refuse a header from
// a part above.
#include PROBE_HEADER
