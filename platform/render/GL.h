// OpenGL ES 3.0 entry points, loaded through SDL_GL_GetProcAddress (never linked
// directly, so the same code runs wherever SDL finds a GL ES driver).
#pragma once
#include <GLES3/gl3.h>

#ifndef GL_BGRA_EXT
// Defined here when the GL headers lack it. The backdrop texture uses it both as internal format
// and as pixel format. Core ES 3.0 does not accept it, so it may be passed to TexImage2D once the
// driver's extension string has listed the extension.
#define GL_BGRA_EXT 0x80E1  // GL_EXT_texture_format_BGRA8888
#endif

namespace engine::gl {

// The single list of entry points: return type, name without the gl prefix, then the parameter
// types. X is a macro handed in by the user of the list, so the members of Api and the lookups in
// Load come from the same rows and cannot drift apart. A new function needs one row here and
// nothing else. Copy its types exactly: Load casts the address to whatever the row says, so a
// wrong type still compiles and the call then goes through a mismatched signature. A row added at
// the end needs a backslash on the row before it.
#define QV_GL_FUNCS(X)                                                                        \
  X(void, Viewport, GLint, GLint, GLsizei, GLsizei)                                           \
  X(void, ClearColor, GLfloat, GLfloat, GLfloat, GLfloat)                                     \
  X(void, Clear, GLbitfield)                                                                  \
  X(void, Enable, GLenum)                                                                     \
  X(void, Disable, GLenum)                                                                    \
  X(void, BlendFuncSeparate, GLenum, GLenum, GLenum, GLenum)                                  \
  X(void, DepthMask, GLboolean)                                                               \
  X(void, DepthFunc, GLenum)                                                                  \
  X(void, GenTextures, GLsizei, GLuint*)                                                      \
  X(void, DeleteTextures, GLsizei, const GLuint*)                                             \
  X(void, BindTexture, GLenum, GLuint)                                                        \
  X(void, TexImage2D, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) \
  X(void, TexSubImage2D, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) \
  X(void, TexParameteri, GLenum, GLenum, GLint)                                               \
  X(void, ActiveTexture, GLenum)                                                              \
  X(void, PixelStorei, GLenum, GLint)                                                         \
  X(GLuint, CreateShader, GLenum)                                                             \
  X(void, ShaderSource, GLuint, GLsizei, const GLchar* const*, const GLint*)                  \
  X(void, CompileShader, GLuint)                                                              \
  X(void, GetShaderiv, GLuint, GLenum, GLint*)                                                \
  X(void, GetShaderInfoLog, GLuint, GLsizei, GLsizei*, GLchar*)                               \
  X(void, DeleteShader, GLuint)                                                               \
  X(GLuint, CreateProgram)                                                                    \
  X(void, AttachShader, GLuint, GLuint)                                                       \
  X(void, LinkProgram, GLuint)                                                                \
  X(void, GetProgramiv, GLuint, GLenum, GLint*)                                               \
  X(void, GetProgramInfoLog, GLuint, GLsizei, GLsizei*, GLchar*)                              \
  X(void, UseProgram, GLuint)                                                                 \
  X(GLint, GetUniformLocation, GLuint, const GLchar*)                                         \
  X(void, Uniform1i, GLint, GLint)                                                            \
  X(void, Uniform1f, GLint, GLfloat)                                                          \
  X(void, Uniform2f, GLint, GLfloat, GLfloat)                                                 \
  X(void, Uniform3f, GLint, GLfloat, GLfloat, GLfloat)                                        \
  X(void, Uniform4f, GLint, GLfloat, GLfloat, GLfloat, GLfloat)                               \
  X(void, Uniform4fv, GLint, GLsizei, const GLfloat*)                                         \
  X(void, UniformMatrix4fv, GLint, GLsizei, GLboolean, const GLfloat*)                        \
  X(void, UniformMatrix3fv, GLint, GLsizei, GLboolean, const GLfloat*)                        \
  X(void, GenBuffers, GLsizei, GLuint*)                                                       \
  X(void, BindBuffer, GLenum, GLuint)                                                         \
  X(void, BufferData, GLenum, GLsizeiptr, const void*, GLenum)                                \
  X(void, BufferSubData, GLenum, GLintptr, GLsizeiptr, const void*)                           \
  X(void, GenVertexArrays, GLsizei, GLuint*)                                                  \
  X(void, BindVertexArray, GLuint)                                                            \
  X(void, EnableVertexAttribArray, GLuint)                                                    \
  X(void, VertexAttribPointer, GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)        \
  X(void, DrawElements, GLenum, GLsizei, GLenum, const void*)                                 \
  X(void, DrawArrays, GLenum, GLint, GLsizei)                                                 \
  X(void, ReadPixels, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)                  \
  X(const GLubyte*, GetString, GLenum)                                                        \
  X(void, BindAttribLocation, GLuint, GLuint, const GLchar*)                                  \
  X(GLenum, GetError)                                                                         \
  X(void, Scissor, GLint, GLint, GLsizei, GLsizei)                                            \
  X(void, GenFramebuffers, GLsizei, GLuint*)                                                  \
  X(void, DeleteFramebuffers, GLsizei, const GLuint*)                                         \
  X(void, BindFramebuffer, GLenum, GLuint)                                                    \
  X(void, FramebufferTexture2D, GLenum, GLenum, GLenum, GLuint, GLint)                        \
  X(GLenum, CheckFramebufferStatus, GLenum)                                                   \
  X(void, BlitFramebuffer, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) \
  X(void, Finish)

// One function pointer per row of the list, null until Load has set it. Calls act on the GL
// context that is current in the calling thread, so a context must be current before a member is
// used. Calling a member before a successful Load goes through a null pointer.
struct Api {
// The row X(void, Clear, GLbitfield) becomes void (*Clear)(GLbitfield) = nullptr. A row without
// parameters, such as X(void, Finish), leaves the variadic part empty and becomes void (*Finish)()
// = nullptr.
#define QV_GL_DECL(ret, name, ...) ret (*name)(__VA_ARGS__) = nullptr;
  QV_GL_FUNCS(QV_GL_DECL)
#undef QV_GL_DECL
};

// The one table shared by every user of this header. Load fills it in list order and returns at
// the first absent name, so after a false result the earlier members are set while the absent one
// is null. A partly filled table is therefore possible, and the result of Load has to be checked
// before drawing with it.
extern Api api;
// Loads every entry point; false (and the first missing name) when one is absent.
bool Load(void* (*getProc)(const char*), const char** missing);

}  // namespace engine::gl
