// The capture device on V4L2: /dev/video<index> with memory-mapped streaming
// buffers and a capture thread of our own (poll, dequeue, repack, queue).
// Frames are repacked into one buffer made at start: row padding stripped,
// rows turned bottom-up for RGB and 4:2:2, 24-bit RGB turned into blue,
// green, red byte order.
#include "platform/video_capture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Routes the public capture calls through a table of four functions: the V4L2 set, or the table
// this pointer names when it is not null. The V4L2 functions share one global state, so they
// expect the order connect, format, start, close: connect leaves the descriptor, format records
// the layout, and start sizes the packed frame from that layout. From then on the capture thread
// reads the same state, turns each dequeued buffer into a packed frame and hands it to the
// callback, until close stops and joins the thread.
std::atomic<const platform_capture_device*> stand_in{nullptr};

constexpr int BUFFER_COUNT = 10;

struct mapped_buffer {
  void* start;
  size_t length;
};

// Shared by the calling thread and the capture thread, with only stop atomic. The other fields the
// capture thread reads must be set before it starts and left alone until it has been joined.
struct v4l2_state {
  int fd = -1;
  uint32_t pixelformat = 0;
  int32_t width = 0, height = 0, bits = 0, code = CAPTURE_CODE_UNKNOWN;
  uint32_t bytes_per_line = 0;
  mapped_buffer buffers[BUFFER_COUNT] = {};
  int buffer_count = 0;
  uint8_t* packed = nullptr;
  size_t packed_size = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  platform_capture_frame_fn fn = nullptr;
  void* user = nullptr;
  bool streaming = false;
};
v4l2_state dev;

// Repeats a call that a signal interrupted; any other failure comes back as -1 with errno intact.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

// The formats the capture source converts, with their code and bit count.
struct known_format {
  uint32_t fourcc;
  int32_t code, bits;
};
const known_format known_formats[] = {
    {V4L2_PIX_FMT_YUYV, CAPTURE_CODE_YUY2, 16},   {V4L2_PIX_FMT_UYVY, CAPTURE_CODE_UYVY, 16},
    {V4L2_PIX_FMT_YUV420, CAPTURE_CODE_I420, 12}, {V4L2_PIX_FMT_BGR24, CAPTURE_CODE_RGB, 24},
    {V4L2_PIX_FMT_RGB24, CAPTURE_CODE_RGB, 24},   {V4L2_PIX_FMT_XBGR32, CAPTURE_CODE_RGB, 32},
    {V4L2_PIX_FMT_BGR32, CAPTURE_CODE_RGB, 32},   {V4L2_PIX_FMT_RGB555, CAPTURE_CODE_RGB, 16},
    {V4L2_PIX_FMT_XRGB555, CAPTURE_CODE_RGB, 16},
};
// What a user would pick in a format dialog, in that order.
const uint32_t preferred_formats[] = {V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_UYVY,   V4L2_PIX_FMT_YUV420,
                                      V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_XBGR32, V4L2_PIX_FMT_RGB555};

const known_format* find_known(uint32_t fourcc) {
  for (const known_format& f : known_formats)
    if (f.fourcc == fourcc) return &f;
  return nullptr;
}

void take_format(const v4l2_format& fmt) {
  const v4l2_pix_format& p = fmt.fmt.pix;
  dev.pixelformat = p.pixelformat;
  dev.width = static_cast<int32_t>(p.width);
  dev.height = static_cast<int32_t>(p.height);
  dev.bytes_per_line = p.bytesperline;
  const known_format* k = find_known(p.pixelformat);
  dev.code = k ? k->code : CAPTURE_CODE_UNKNOWN;
  dev.bits = k ? k->bits : 0;
}

// Bytes of one packed frame of the negotiated format.
size_t packed_bytes() {
  // Must agree with the row and plane sizes repack writes, so change both together. Odd sizes
  // round down: a 4:2:2 row of width 5 takes (5 / 2) * 4 = 8 bytes, dropping the last pixel.
  size_t w = static_cast<size_t>(dev.width), h = static_cast<size_t>(dev.height);
  if (dev.code == CAPTURE_CODE_I420) return w * h + 2 * (w / 2) * (h / 2);
  if (dev.code == CAPTURE_CODE_YUY2 || dev.code == CAPTURE_CODE_UYVY) return (w / 2) * 4 * h;
  return w * h * static_cast<size_t>(dev.bits / 8);
}

// Repacks one delivered buffer; false when it holds less than a whole frame.
bool repack(const uint8_t* data, size_t used) {
  const size_t w = static_cast<size_t>(dev.width), h = static_cast<size_t>(dev.height);
  size_t bpl = dev.bytes_per_line;
  uint8_t* out = dev.packed;
  if (dev.code == CAPTURE_CODE_I420) {
    if (bpl < w) bpl = w;
    // The source rounds chroma rows up while the packed frame rounds them down. With w 6, h 5 and
    // bpl 8, U starts at byte 40 and V at 40 + 4 * 3 = 52, and 64 bytes are needed; the output is
    // 30 + 6 + 6 = 42 bytes.
    const size_t cbpl = bpl / 2, cw = w / 2, ch = h / 2, crows = (h + 1) / 2;
    if (used < bpl * h + 2 * cbpl * crows) return false;
    for (size_t r = 0; r < h; ++r) memcpy(out + r * w, data + r * bpl, w);
    const uint8_t* u = data + bpl * h;
    const uint8_t* v = u + cbpl * crows;
    uint8_t* uo = out + w * h;
    uint8_t* vo = uo + cw * ch;
    for (size_t r = 0; r < ch; ++r) {
      memcpy(uo + r * cw, u + r * cbpl, cw);
      memcpy(vo + r * cw, v + r * cbpl, cw);
    }
    return true;
  }
  const size_t row = (dev.code == CAPTURE_CODE_RGB) ? w * static_cast<size_t>(dev.bits / 8) : (w / 2) * 4;
  if (bpl < row) bpl = row;
  // The last source row may come without its padding. Three 24-bit pixels by two rows with bpl 12
  // need 12 + 9 = 21 bytes, not 24. The h == 0 test must come first, as h - 1 would wrap around.
  if (h == 0 || used < bpl * (h - 1) + row) return false;
  const bool swap_rb = dev.pixelformat == V4L2_PIX_FMT_RGB24;
  for (size_t r = 0; r < h; ++r) {
    const uint8_t* s = data + (h - 1 - r) * bpl;
    uint8_t* d = out + r * row;
    if (!swap_rb) {
      memcpy(d, s, row);
      continue;
    }
    for (size_t x = 0; x + 2 < row; x += 3) {
      d[x] = s[x + 2];
      d[x + 1] = s[x + 1];
      d[x + 2] = s[x];
    }
  }
  return true;
}

void capture_thread() {
  while (!dev.stop.load()) {
    pollfd p{dev.fd, POLLIN, 0};
    // The 100 ms limit lets the loop look at the stop flag even when no frames arrive.
    int r = poll(&p, 1, 100);
    if (r <= 0) continue;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      // The device went away: wait for the stop flag without spinning.
      while (!dev.stop.load()) usleep(20000);
      break;
    }
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(dev.fd, VIDIOC_DQBUF, &buf) < 0) continue;
    if (buf.index < static_cast<uint32_t>(dev.buffer_count)) {
      const mapped_buffer& m = dev.buffers[buf.index];
      // A driver that reports 0 bytes used is taken to have filled the whole buffer. The clamp
      // below keeps repack from reading past the mapping.
      size_t used = buf.bytesused ? buf.bytesused : m.length;
      if (used > m.length) used = m.length;
      // A short buffer is skipped without a callback. The next frame overwrites dev.packed, so the
      // callback must finish with the data, or copy it, before it returns.
      if (repack(static_cast<const uint8_t*>(m.start), used) && dev.fn)
        dev.fn(dev.packed, static_cast<int32_t>(dev.packed_size), dev.user);
    }
    // Queued again even when the frame was skipped; otherwise the driver would run out of buffers
    // to fill.
    xioctl(dev.fd, VIDIOC_QBUF, &buf);
  }
}

void release_buffers() {
  for (int i = 0; i < dev.buffer_count; ++i)
    if (dev.buffers[i].start && dev.buffers[i].start != MAP_FAILED) munmap(dev.buffers[i].start, dev.buffers[i].length);
  // Unmapping comes before the zero-count request below, because a driver may refuse to free
  // buffers that are still mapped.
  dev.buffer_count = 0;
  memset(dev.buffers, 0, sizeof dev.buffers);
  if (dev.fd >= 0) {
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    xioctl(dev.fd, VIDIOC_REQBUFS, &req);
  }
  free(dev.packed);
  dev.packed = nullptr;
  dev.packed_size = 0;
}

int v4l2_connect(int32_t index) {
  char path[32];
  platform_capture_node(index, path, sizeof path);
  int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
    close(fd);
    return 0;
  }
  // capabilities can describe the whole physical device; device_caps, when present, describes just
  // the node that was opened.
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
    close(fd);
    return 0;
  }
  // The earlier descriptor is replaced only after the new node has passed the checks, so a failed
  // connect leaves it in place.
  if (dev.fd >= 0) close(dev.fd);
  dev.fd = fd;
  return 1;
}

int v4l2_format_choose(platform_capture_format_info* out) {
  if (dev.fd < 0) return 0;
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (xioctl(dev.fd, VIDIOC_G_FMT, &fmt) < 0) return 0;
  take_format(fmt);
  // The current format stays if it is in the table. Otherwise each preferred one is requested at
  // the size first read.
  if (dev.code == CAPTURE_CODE_UNKNOWN) {
    const uint32_t width = fmt.fmt.pix.width, height = fmt.fmt.pix.height;
    bool any = false;
    for (uint32_t want : preferred_formats) {
      v4l2_format ask{};
      ask.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      ask.fmt.pix.width = width;
      ask.fmt.pix.height = height;
      ask.fmt.pix.pixelformat = want;
      ask.fmt.pix.field = V4L2_FIELD_ANY;
      if (xioctl(dev.fd, VIDIOC_S_FMT, &ask) < 0) continue;
      any = true;
      // A driver may accept the request yet substitute another format, so the answer is recorded,
      // not the wish. If no accepted answer is a known format, the call still returns 1, with the
      // unknown code, 0 bits and the last accepted fourcc.
      take_format(ask);
      if (dev.code != CAPTURE_CODE_UNKNOWN) break;
    }
    if (!any) return 0;
  }
  out->width = dev.width;
  out->height = dev.height;
  out->bits = dev.code == CAPTURE_CODE_UNKNOWN ? 0 : dev.bits;
  out->code = dev.code;
  out->fourcc = dev.pixelformat;
  return 1;
}

int32_t v4l2_start(platform_capture_frame_fn fn, void* user) {
  if (dev.fd < 0) return CAPTURE_START_BUFFERS_REFUSED;
  v4l2_requestbuffers req{};
  req.count = BUFFER_COUNT;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (xioctl(dev.fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 1) return CAPTURE_START_BUFFERS_REFUSED;
  // 25 frames a second is a request; a device that refuses keeps its own rate.
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe.numerator = 1;
  parm.parm.capture.timeperframe.denominator = 25;
  xioctl(dev.fd, VIDIOC_S_PARM, &parm);
  dev.packed_size = packed_bytes();
  dev.packed = static_cast<uint8_t*>(malloc(dev.packed_size ? dev.packed_size : 1));
  if (!dev.packed) {
    release_buffers();
    return CAPTURE_START_BUFFERS_REFUSED;
  }
  // The driver may grant another number than requested: 4 gives 4, while 12 is cut to the 10 the
  // array holds.
  int count = req.count < BUFFER_COUNT ? static_cast<int>(req.count) : BUFFER_COUNT;
  for (int i = 0; i < count; ++i) {
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = static_cast<uint32_t>(i);
    if (xioctl(dev.fd, VIDIOC_QUERYBUF, &buf) < 0) {
      release_buffers();
      return CAPTURE_START_BUFFERS_REFUSED;
    }
    void* p = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, dev.fd, buf.m.offset);
    if (p == MAP_FAILED) {
      release_buffers();
      return CAPTURE_START_BUFFERS_REFUSED;
    }
    dev.buffers[i] = {p, buf.length};
    // Raised after each mapping, so that release_buffers on a later failure unmaps exactly those
    // made so far.
    dev.buffer_count = i + 1;
    if (xioctl(dev.fd, VIDIOC_QBUF, &buf) < 0) {
      release_buffers();
      return CAPTURE_START_BUFFERS_REFUSED;
    }
  }
  dev.fn = fn;
  dev.user = user;
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (xioctl(dev.fd, VIDIOC_STREAMON, &type) < 0) {
    release_buffers();
    return CAPTURE_START_STREAM_REFUSED;
  }
  dev.streaming = true;
  // Must be cleared before the thread starts: an earlier close leaves it true, and the loop would
  // end at once.
  dev.stop = false;
  dev.thread = std::thread(capture_thread);
  return CAPTURE_START_OK;
}

void v4l2_close() {
  // Set before streaming is turned off, so a thread woken by that finds the flag. The join must
  // precede release_buffers, since the thread may still be reading a mapping or writing the packed
  // frame.
  dev.stop = true;
  if (dev.fd >= 0 && dev.streaming) {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(dev.fd, VIDIOC_STREAMOFF, &type);
  }
  if (dev.thread.joinable()) dev.thread.join();
  dev.streaming = false;
  release_buffers();
  if (dev.fd >= 0) close(dev.fd);
  dev.fd = -1;
  dev.fn = nullptr;
  dev.user = nullptr;
}

const platform_capture_device v4l2_device = {v4l2_connect, v4l2_format_choose, v4l2_start, v4l2_close};

const platform_capture_device& current() {
  const platform_capture_device* d = stand_in.load();
  return d ? *d : v4l2_device;
}

}  // namespace

void platform_capture_node(int32_t index, char* out, int cap) { snprintf(out, static_cast<size_t>(cap), "/dev/video%d", index); }

int platform_capture_connect(int32_t index) { return current().connect ? current().connect(index) : 0; }

int platform_capture_format(platform_capture_format_info* out) {
  if (!out) return 0;
  *out = {};
  out->code = CAPTURE_CODE_UNKNOWN;
  return current().format ? current().format(out) : 0;
}

int32_t platform_capture_start(platform_capture_frame_fn fn, void* user) {
  // A table without a start function is answered as a refused stream.
  return current().start ? current().start(fn, user) : CAPTURE_START_STREAM_REFUSED;
}

void platform_capture_close() {
  if (current().close) current().close();
}

// Only the pointer is kept, so the table must outlive its use here.
void platform_capture_override(const platform_capture_device* device) { stand_in.store(device); }
