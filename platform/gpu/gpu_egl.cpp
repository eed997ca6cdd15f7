/*
 * Draws textured quads off screen with OpenGL on an EGL context that has no surface. GpuOpen makes
 * the context and the shared buffers; after that a GpuContextScope takes a recursive lock and
 * makes the context current on its thread. GpuDrawQuads only gathers vertices, and PendingFlush
 * sends them out; uploads, reads, clears, target changes and releases flush first, so their
 * effects keep the order of the calls. Textures released on a thread without the context wait in a
 * queue that the outermost scope empties on entry and exit.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>
// Must come before glcorearb.h, which declares the GL functions called directly below only when
// this is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The GL driver keeps allocations of its own for the life of the process
// (its shader variants, its screen); the leak checker is told not to count
// what is allocated inside the driver's calls.
struct DriverAllocationsIgnored {
#if defined(__SANITIZE_ADDRESS__)
  // Disable and enable pairs may nest, so a function holding one of these objects can call
  // PendingFlush, which makes another.
  DriverAllocationsIgnored() { __lsan_disable(); }
  ~DriverAllocationsIgnored() { __lsan_enable(); }
#else
  // Even with an empty body this is a user-provided constructor, which the language asks for when
  // a const object is declared without an initialiser, as the functions below do.
  DriverAllocationsIgnored() {}
#endif
};

// Owns one framebuffer and the texture attached to it. A framebuffer of 0 marks a free slot.
struct TargetRecord {
  GLuint framebuffer = 0;
  GLuint colour = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct GpuState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  std::string renderer;
  GLuint programs[kGpuProgramCount] = {};
  GLint matrixSlot[kGpuProgramCount] = {};
  GLint pixelSlot[kGpuProgramCount] = {};
  GLint textureSizeSlot[kGpuProgramCount] = {};
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  // How many quads the index buffer has indices for; it only grows until the objects are released.
  size_t indexQuads = 0;
  GLuint samplers[2] = {};
  // A released slot stays in place, so the ids of the other targets do not shift.
  std::vector<TargetRecord> targets;  // target id = index + 1
  uint32_t boundTarget = 0;
};

GpuState gGpu;
// Recursive, so that a thread already inside a scope can open another or call GpuIsOpen without
// blocking itself.
std::recursive_mutex gContextLock;  // held by the thread that owns the context
// Scopes open on this thread; only the steps from 0 to 1 and from 1 to 0 switch the context.
thread_local int tContextDepth = 0;
std::atomic<bool> gProgramsFail{false};

// Separate from the context lock, so a thread that releases a texture need not wait for another
// thread's scope to end. Where both are held, the context lock is taken first.
std::mutex gReleaseLock;
std::vector<GLuint> gReleaseQueue;

void PendingFlush();

// The depth is tested first, so a thread without a scope does not read the shared state here.
bool Owned() { return tContextDepth > 0 && gGpu.context != EGL_NO_CONTEXT; }

// Needs the context current. Draws held back may still sample a queued texture, so they go out
// before the deletion. The names are swapped out under the lock and deleted after it is let go,
// which keeps GL calls out of the locked part.
void ReleasesDrain() {
  PendingFlush();
  std::vector<GLuint> names;
  {
    std::lock_guard lock(gReleaseLock);
    names.swap(gReleaseQueue);
  }
  if (!names.empty()) glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

// The vertex stage reproduces the Direct3D mapping: clip position through the
// row-vector matrix, y flipped so that the picture's top is row 0, and half a
// pixel of shift so that pixel centres lie at whole coordinates.
const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec2 aTile;
uniform mat4 uMatrix;
uniform vec2 uPixel;
out vec4 vDiffuse;
out vec2 vTexel;
flat out vec2 vTile;
void main() {
  vec4 c = uMatrix * vec4(aPosition, 1.0);
  gl_Position = vec4(c.x + c.w * uPixel.x, -c.y + c.w * uPixel.y, 0.0, c.w);
  vDiffuse = aDiffuse;
  vTexel = aTile + aUv * 32.0;
  vTile = aTile;
}
)";

// Shared head of the pixel stage: the texel, sampled within its own tile.
const char* kFragmentHead = R"(#version 330 core
in vec4 vDiffuse;
in vec2 vTexel;
flat in vec2 vTile;
uniform sampler2D uTexture;
uniform vec2 uTextureSize;
out vec4 fragColour;
vec4 Texel() {
  vec2 t = clamp(vTexel, vTile + 0.5, vTile + 31.5);
  return texture(uTexture, t / uTextureSize);
}
)";

// Indexed by GpuProgram, so the order must follow that enum. The hard rule compares whole bytes:
// texel alpha 128 against vertex alpha 127 is transparent, while 127 against 127 is opaque. The
// soft rule with vertex alpha 0.5 and texel alpha 0.25 gives 2 x 0.5 - 0.25 = 0.75.
const char* kFragmentBodies[kGpuProgramCount] = {
    // texture: colour of the texel, alpha modulated by the vertex alpha
    "void main() { vec4 t = Texel(); fragColour = vec4(t.rgb, t.a * vDiffuse.a); }\n",
    // grey
    "void main() { vec4 t = Texel(); float g = dot(t.rgb, vec3(0.299, 0.587, 0.114));\n"
    "  fragColour = vec4(g, g, g, t.a); }\n",
    // sepia
    "void main() { vec4 t = Texel(); float g = dot(t.rgb, vec3(0.299, 0.587, 0.114));\n"
    "  fragColour = vec4(vec3(g) * vec3(0.941, 0.784, 0.569), t.a); }\n",
    // negative
    "void main() { vec4 t = Texel(); fragColour = vec4(vec3(1.0) - t.rgb, t.a); }\n",
    // hard rule: transparent where the rule byte stands above the progress byte
    "void main() { vec4 t = Texel(); int ta = int(round(t.a * 255.0)); int va = int(round(vDiffuse.a * 255.0));\n"
    "  fragColour = vec4(t.rgb, ta > va ? 0.0 : 1.0); }\n",
    // soft rule
    "void main() { vec4 t = Texel(); fragColour = vec4(t.rgb, clamp(2.0 * vDiffuse.a - t.a, 0.0, 1.0)); }\n",
};

// Returns 0 on failure, with the shader already deleted, so the caller has nothing to free in that
// case.
GLuint ShaderCompile(GLenum type, const std::string& source) {
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint ProgramLink(const std::string& fragmentSource) {
  const GLuint vertex = ShaderCompile(GL_VERTEX_SHADER, kVertexSource);
  const GLuint fragment = ShaderCompile(GL_FRAGMENT_SHADER, fragmentSource);
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  // A shader attached to a program is only marked here and goes away with the program; after a
  // failure this frees whichever stage did compile.
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  return program;
}

// Ids start at 1, so 0 never names a target, and a released slot gives null. The pointer leads
// into the vector and must not be kept across GpuTargetCreate, which may grow it.
TargetRecord* TargetFind(uint32_t target) {
  if (target == 0 || target > gGpu.targets.size()) return nullptr;
  TargetRecord& record = gGpu.targets[target - 1];
  return record.framebuffer ? &record : nullptr;
}

void ObjectsRelease() {
  // Draws held back go out while their target and buffers still exist.
  PendingFlush();
  GpuProgramsRelease();
  for (TargetRecord& record : gGpu.targets) {
    if (record.framebuffer) glDeleteFramebuffers(1, &record.framebuffer);
    if (record.colour) glDeleteTextures(1, &record.colour);
  }
  gGpu.targets.clear();
  gGpu.boundTarget = 0;
  if (gGpu.vertexArray) glDeleteVertexArrays(1, &gGpu.vertexArray);
  if (gGpu.vertexBuffer) glDeleteBuffers(1, &gGpu.vertexBuffer);
  if (gGpu.indexBuffer) glDeleteBuffers(1, &gGpu.indexBuffer);
  glDeleteSamplers(2, gGpu.samplers);
  gGpu.vertexArray = gGpu.vertexBuffer = gGpu.indexBuffer = 0;
  gGpu.samplers[0] = gGpu.samplers[1] = 0;
  gGpu.indexQuads = 0;
  ReleasesDrain();
}

// Runs once per context, while it is current. The vertex array records the attribute layout and
// the index buffer, so a draw later only has to bind that array.
void ObjectsCreate() {
  glGenVertexArrays(1, &gGpu.vertexArray);
  glBindVertexArray(gGpu.vertexArray);
  glGenBuffers(1, &gGpu.vertexBuffer);
  glGenBuffers(1, &gGpu.indexBuffer);
  // Each glVertexAttribPointer call below records the buffer bound at that moment, so this must
  // come first.
  glBindBuffer(GL_ARRAY_BUFFER, gGpu.vertexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gGpu.indexBuffer);
  const GLsizei stride = sizeof(GpuVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, x)));
  // The diffuse word's bytes are blue, green, red, alpha.
  glEnableVertexAttribArray(1);
  // GL_BGRA in place of a component count puts the bytes in red, green, blue, alpha order for the
  // shader, and normalising maps 0..255 to 0..1: 0x80FF0000 arrives as red 1.0 and alpha 128/255.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(GpuVertex, diffuse)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, u)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, tileX)));
  glGenSamplers(2, gGpu.samplers);
  for (int i = 0; i < 2; ++i) {
    // The sampler's index is the GpuFilter value: 0 takes the nearest texel, 1 blends neighbours.
    const GLint filter = i == kGpuFilterPoint ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(gGpu.samplers[i], GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(gGpu.samplers[i], GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(gGpu.samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(gGpu.samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glDisable(GL_DEPTH_TEST);
  // The matrix and the y flip in the vertex stage can turn a quad's winding round, so neither
  // winding may be culled.
  glDisable(GL_CULL_FACE);
  // Rows are made of 4-byte words, so this alignment adds no padding between them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Makes sure the index buffer covers this many quads. Capacity at least doubles, starting from
// 1024, so rebuilds stay rare: 1500 quads on an empty buffer give 2048, and 3000 after that give
// 4096. The indices depend only on the quad's number, so they can be reused by later draws.
bool IndicesEnsure(size_t quads) {
  if (quads <= gGpu.indexQuads) return true;
  size_t capacity = std::max<size_t>(gGpu.indexQuads * 2, 1024);
  while (capacity < quads) capacity *= 2;
  // Vertex numbers are stored as 32-bit indices, so larger capacities are refused.
  if (capacity * 4 > 0xFFFFFFFFu) return false;
  std::vector<uint32_t> indices(capacity * 6);
  for (size_t q = 0; q < capacity; ++q) {
    const uint32_t base = static_cast<uint32_t>(q * 4);
    // Splits the strip order into two triangles that share the edge from top-right to bottom-left:
    // quad 0 gives 0, 1, 2 and 2, 1, 3; quad 1 gives 4, 5, 6 and 6, 5, 7.
    const uint32_t strip[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
    std::copy(strip, strip + 6, indices.begin() + static_cast<ptrdiff_t>(q * 6));
  }
  // This binding belongs to the vertex array, and the one from ObjectsCreate stays bound, so only
  // the buffer's contents change.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gGpu.indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
  gGpu.indexQuads = capacity;
  return true;
}


// Vertices gathered under one state. When there are none, nothing is pending and the state has no
// meaning.
struct PendingDraw {
  GpuDrawState state;
  std::vector<GpuVertex> vertices;
};
PendingDraw gPending;

// The target is not compared, because GpuTargetBind flushes before it switches. The matrices are
// compared bit by bit, so 0.0 and -0.0 count as different, which costs an extra draw but does not
// change the picture.
bool SameState(const GpuDrawState& a, const GpuDrawState& b) {
  return a.program == b.program && a.filter == b.filter && a.texture == b.texture &&
         a.textureWidth == b.textureWidth && a.textureHeight == b.textureHeight && a.blend == b.blend &&
         std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0;
}

// Issues the draws held back; every other use of the GL comes after it.
void PendingFlush() {
  // With nothing held back no GL call is made; otherwise the context must be current on this
  // thread.
  if (gPending.vertices.empty()) return;
  const DriverAllocationsIgnored ignored;
  const GpuDrawState& state = gPending.state;
  const TargetRecord* target = TargetFind(gGpu.boundTarget);
  // Exact, because GpuDrawQuads adds vertices only in whole groups of four.
  const size_t quads = gPending.vertices.size() / 4;
  if (target && GpuProgramReady(state.program) && IndicesEnsure(quads)) {
    const int32_t p = state.program;
    glUseProgram(gGpu.programs[p]);
    // Passed without transposing: GL reads each row of our matrix as a column, so the shader's
    // matrix times vector equals the row vector times our matrix.
    glUniformMatrix4fv(gGpu.matrixSlot[p], 1, GL_FALSE, state.matrix);
    // Clip space is 2 wide, so half a pixel is 1 / width: on a target 640 wide a pixel spans 2/640
    // and the shift is 1/640.
    glUniform2f(gGpu.pixelSlot[p], 1.0f / static_cast<float>(target->width),
                1.0f / static_cast<float>(target->height));
    glUniform2f(gGpu.textureSizeSlot[p], static_cast<float>(state.textureWidth),
                static_cast<float>(state.textureHeight));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, state.texture);
    // A bound sampler overrides the texture's own filter and wrap settings, so one texture can be
    // drawn with either filter.
    glBindSampler(0, gGpu.samplers[state.filter == kGpuFilterLinear ? 1 : 0]);
    if (state.blend) {
      glEnable(GL_BLEND);
      // Colour is mixed by source alpha, while the factors zero and one leave the target's alpha
      // as it was. Red 1.0 at alpha 0.25 over red 0 gives 0.25.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    } else {
      glDisable(GL_BLEND);
    }
    glBindVertexArray(gGpu.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, gGpu.vertexBuffer);
    // Gives the buffer new storage on each flush, so the driver can keep the old contents for a
    // draw still under way.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads * 4 * sizeof(GpuVertex)), gPending.vertices.data(),
                 GL_STREAM_DRAW);
    // The null pointer is an offset of 0 into the vertex array's index buffer.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
  }
  // Emptied even when the checks above failed, so such draws are dropped and not tried again.
  gPending.vertices.clear();
}
}  // namespace

// Succeeds at once when already open. Each failure undoes the steps before it and leaves the
// shared state untouched, so another call can try again. On success the context is left current on
// no thread, ready for the first scope.
bool GpuOpen() {
  std::lock_guard lock(gContextLock);
  if (gGpu.context != EGL_NO_CONTEXT) return true;
  const DriverAllocationsIgnored ignored;
  EGLDisplay display = EGL_NO_DISPLAY;
  // Extension functions are reached through a run-time lookup; if this one is not found, the
  // default display is tried below.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay) display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
  }
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // The context is made current without any surface, hence the extension. eglBindAPI must come
  // before eglCreateContext, since it selects desktop OpenGL rather than OpenGL ES.
  if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context") || !eglBindAPI(EGL_OPENGL_API)) {
    eglTerminate(display);
    return false;
  }
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  eglChooseConfig(display, configAttributes, &config, 1, &configs);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // When no configuration matches, the context is asked for without one.
  EGLContext context = eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                        contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    eglTerminate(display);
    return false;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    eglDestroyContext(display, context);
    eglTerminate(display);
    return false;
  }
  gGpu.display = display;
  gGpu.context = context;
  // The name can only be queried while the context is current, so it is copied here for later
  // calls.
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  gGpu.renderer = name ? name : "";
  ObjectsCreate();
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  return true;
}

// The context has to be current while its objects are deleted, and is let go before it is
// destroyed. The context lock makes this wait for scopes on other threads.
void GpuClose() {
  std::lock_guard lock(gContextLock);
  if (gGpu.context == EGL_NO_CONTEXT) return;
  eglMakeCurrent(gGpu.display, EGL_NO_SURFACE, EGL_NO_SURFACE, gGpu.context);
  ObjectsRelease();
  eglMakeCurrent(gGpu.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(gGpu.display, gGpu.context);
  eglTerminate(gGpu.display);
  eglReleaseThread();
  // Sets every GL name back to 0, so that a later GpuOpen does not find names from the destroyed
  // context.
  gGpu = GpuState{};
  std::lock_guard releaseLock(gReleaseLock);
  gReleaseQueue.clear();  // their context is gone with them
}

// Waits while another thread holds a scope.
bool GpuIsOpen() {
  std::lock_guard lock(gContextLock);
  return gGpu.context != EGL_NO_CONTEXT;
}

const char* GpuRendererName() { return gGpu.renderer.c_str(); }

// The lock is taken even when the renderer is closed and kept until the destructor, which is why
// that unlocks without looking at held_.
GpuContextScope::GpuContextScope() {
  gContextLock.lock();
  if (gGpu.context == EGL_NO_CONTEXT) return;
  // Only the outermost scope makes the context current and deletes the textures queued meanwhile;
  // inner scopes just count.
  if (tContextDepth++ == 0) {
    eglMakeCurrent(gGpu.display, EGL_NO_SURFACE, EGL_NO_SURFACE, gGpu.context);
    ReleasesDrain();
  }
  held_ = true;
}

GpuContextScope::~GpuContextScope() {
  if (held_ && --tContextDepth == 0) {
    // Also sends out the draws held back, so none stay pending when another thread takes the
    // context.
    ReleasesDrain();
    eglMakeCurrent(gGpu.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  // Unlocked last: a context can be current on only one thread, so it must be let go before the
  // next thread may enter.
  gContextLock.unlock();
}

// Replaces the whole set. The old programs go first, so any failure, including the forced one,
// leaves none behind. Draws already held back are sent out with the old programs before that.
bool GpuProgramsBuild() {
  const DriverAllocationsIgnored ignored;
  if (!Owned()) return false;
  PendingFlush();
  GpuProgramsRelease();
  if (gProgramsFail) return false;
  for (int32_t i = 0; i < kGpuProgramCount; ++i) {
    const GLuint program = ProgramLink(std::string(kFragmentHead) + kFragmentBodies[i]);
    if (!program) {
      GpuProgramsRelease();
      return false;
    }
    gGpu.programs[i] = program;
    gGpu.matrixSlot[i] = glGetUniformLocation(program, "uMatrix");
    gGpu.pixelSlot[i] = glGetUniformLocation(program, "uPixel");
    gGpu.textureSizeSlot[i] = glGetUniformLocation(program, "uTextureSize");
    // glUniform1i acts on the program in use, hence this call. Unit 0 is the one PendingFlush
    // binds its texture to.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
  }
  glUseProgram(0);
  return true;
}

void GpuProgramsRelease() {
  if (!Owned()) return;
  // Draws held back need their program, so they go out before it is deleted.
  PendingFlush();
  for (GLuint& program : gGpu.programs) {
    if (program) glDeleteProgram(program);
    program = 0;
  }
}

bool GpuProgramReady(int32_t program) {
  // The range is tested before the index is used, so a program number out of range gives false.
  return program >= 0 && program < kGpuProgramCount && gGpu.programs[program] != 0;
}

// Takes effect at the next GpuProgramsBuild; programs already built stay usable until then.
void GpuProgramsFailForce(bool fail) { gProgramsFail = fail; }

uint32_t GpuTextureCreate(int32_t width, int32_t height) {
  const DriverAllocationsIgnored ignored;
  if (!Owned() || width <= 0 || height <= 0) return 0;
  PendingFlush();
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // A size beyond the driver's limit is refused before memory is set aside for it.
  if (width > limit || height > limit) return 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Limits the texture to its one level, so it counts as complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Without data the texels would be undefined, so zeros are uploaded.
  std::vector<uint32_t> zero(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, zero.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  return texture;
}

// Draws already queued must see the old texels, so they are flushed before the write. The
// rectangle is not checked against the texture here: GL raises an error for one that reaches
// outside, and the result is false.
bool GpuTextureUpload(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels) {
  const DriverAllocationsIgnored ignored;
  if (!Owned() || !texture || !pixels || width <= 0 || height <= 0) return false;
  PendingFlush();
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  return glGetError() == GL_NO_ERROR;
}

bool GpuTextureRead(uint32_t texture, int32_t width, int32_t height, uint32_t* pixels) {
  const DriverAllocationsIgnored ignored;
  if (!Owned() || !texture || !pixels) return false;
  PendingFlush();
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  // GL writes the whole level whatever the caller expects, so a size that differs is refused to
  // keep the write inside the caller's buffer.
  const bool fits = w == width && h == height;
  if (fits) glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  return fits && glGetError() == GL_NO_ERROR;
}

void GpuTextureRelease(uint32_t texture) {
  if (!texture) return;
  if (Owned()) {
    // A draw held back may still sample this texture.
    PendingFlush();
    const GLuint name = texture;
    glDeleteTextures(1, &name);
    return;
  }
  std::lock_guard lock(gReleaseLock);
  gReleaseQueue.push_back(texture);
}

size_t GpuTextureReleasesPending() {
  std::lock_guard lock(gReleaseLock);
  return gReleaseQueue.size();
}

uint32_t GpuTargetCreate(int32_t width, int32_t height) {
  const DriverAllocationsIgnored ignored;
  if (!Owned() || width <= 0 || height <= 0) return 0;
  PendingFlush();
  TargetRecord record;
  record.width = width;
  record.height = height;
  glGenTextures(1, &record.colour);
  glBindTexture(GL_TEXTURE_2D, record.colour);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // No pixels are given, so the contents are undefined until a clear or a draw covers them.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &record.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, record.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record.colour, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Building the framebuffer changed the binding, so the target that draws go to is bound again.
  if (const TargetRecord* bound = TargetFind(gGpu.boundTarget)) {
    glBindFramebuffer(GL_FRAMEBUFFER, bound->framebuffer);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  if (!complete || glGetError() != GL_NO_ERROR) {
    glDeleteFramebuffers(1, &record.framebuffer);
    glDeleteTextures(1, &record.colour);
    return 0;
  }
  // Free slots are used first: with targets 1, 2 and 3, releasing 2 makes the next target 2 again.
  // An id kept after its release may therefore name a newer target.
  for (size_t i = 0; i < gGpu.targets.size(); ++i) {
    if (!gGpu.targets[i].framebuffer) {
      gGpu.targets[i] = record;
      return static_cast<uint32_t>(i + 1);
    }
  }
  gGpu.targets.push_back(record);
  return static_cast<uint32_t>(gGpu.targets.size());
}

void GpuTargetRelease(uint32_t target) {
  if (!Owned()) return;
  PendingFlush();
  TargetRecord* record = TargetFind(target);
  if (!record) return;
  // With its target gone, nothing is bound, and clears and draws return false until the next
  // GpuTargetBind.
  if (gGpu.boundTarget == target) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gGpu.boundTarget = 0;
  }
  glDeleteFramebuffers(1, &record->framebuffer);
  glDeleteTextures(1, &record->colour);
  *record = TargetRecord{};
}

// Pending draws do not record their target, so they must go out before the switch. An unknown id
// returns false and keeps the earlier target.
bool GpuTargetBind(uint32_t target) {
  if (!Owned()) return false;
  PendingFlush();
  const TargetRecord* record = TargetFind(target);
  if (!record) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, record->framebuffer);
  // The viewport follows the target's size, since clip space is mapped onto it.
  glViewport(0, 0, record->width, record->height);
  gGpu.boundTarget = target;
  return true;
}

uint32_t GpuTargetBound() { return Owned() ? gGpu.boundTarget : 0; }

// The caller's buffer must hold width x height words of the target; its size cannot be checked
// here.
bool GpuTargetRead(uint32_t target, uint32_t* pixels) {
  const DriverAllocationsIgnored ignored;
  if (!Owned() || !pixels) return false;
  PendingFlush();
  const TargetRecord* record = TargetFind(target);
  if (!record) return false;
  // Only the read binding changes, so draws still go to the bound target.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, record->framebuffer);
  glReadPixels(0, 0, record->width, record->height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  if (const TargetRecord* bound = TargetFind(gGpu.boundTarget)) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bound->framebuffer);
  }
  // Row 0 of the target is the top; pictures keep their top row last.
  const size_t width = static_cast<size_t>(record->width);
  // Turns the rows over in place: with five rows, 0 and 4 change places, then 1 and 3, and row 2
  // stays.
  for (int32_t top = 0, bottom = record->height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + width * top, pixels + width * (top + 1), pixels + width * bottom);
  }
  return glGetError() == GL_NO_ERROR;
}

bool GpuClear(uint32_t colour) {
  const DriverAllocationsIgnored ignored;
  if (!Owned() || !TargetFind(gGpu.boundTarget)) return false;
  // Otherwise draws made before the clear would appear on top of it.
  PendingFlush();
  // 0x80FF0000 clears to red 1.0 and alpha 128/255. Unlike a blended draw, this also sets the
  // target's alpha.
  glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
               (colour >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  return true;
}

// True means the quads were accepted, not that they have been drawn. Fewer than four vertices, a
// missing program, texture or target, or a texture size that is not positive gives false and
// queues nothing.
bool GpuDrawQuads(const GpuDrawState& state, const GpuVertex* vertices, size_t count) {
  if (!Owned() || !vertices || count < 4 || !GpuProgramReady(state.program) || !state.texture) return false;
  if (!TargetFind(gGpu.boundTarget) || state.textureWidth <= 0 || state.textureHeight <= 0) return false;
  // Draws of one texture with one state that follow each other go out as one.
  if (!gPending.vertices.empty() && !SameState(gPending.state, state)) PendingFlush();
  gPending.state = state;
  // Vertices past the last whole quad are left out: a count of 10 adds 8. They are copied, so the
  // caller may reuse its array at once.
  gPending.vertices.insert(gPending.vertices.end(), vertices, vertices + count / 4 * 4);
  return true;
}

void GpuSwapIntervalSet(int32_t interval) {
  // Frames are read back, never swapped: there is no blank to wait for.
  (void)interval;
}
