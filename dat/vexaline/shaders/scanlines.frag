// Darkens every second row; fpar[0].y sets how much (0 = none, 1 = black).
uniform sampler2D frame;
uniform vec4 fpar[4];
void main() {
  vec4 c = texture2D(frame, gl_FragCoord.xy / vec2(1920.0, 1080.0));
  float dark = mod(floor(gl_FragCoord.y), 2.0) * clamp(fpar[0].y, 0.0, 1.0);
  gl_FragColor = vec4(c.rgb * (1.0 - dark), c.a);
}
