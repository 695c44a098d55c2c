// Inverts the colours of the frame.
uniform sampler2D frame;
uniform vec4 fpar[4];
void main() {
  vec4 c = texture2D(frame, gl_FragCoord.xy / vec2(1920.0, 1080.0));
  gl_FragColor = vec4(vec3(1.0) - c.rgb, c.a);
}
