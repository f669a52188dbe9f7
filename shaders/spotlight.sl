/* Point light restricted to a cone, with a soft edge and a beam falloff. */
light spotlight(float intensity = 1; color lightcolor = 1;
                point from = point "shader" (0, 0, 0);
                point to = point "shader" (0, 0, 1);
                float coneangle = radians(30);
                float conedeltaangle = radians(5);
                float beamdistribution = 2)
{
    uniform float spread = length(to - from);
    uniform vector A = (to - from) / spread;
    float cosangle, atten;

    /* A spot aimed nowhere (to at from) sheds no light. */
    if (spread > 0) {
        illuminate(from, A, coneangle) {
            cosangle = (L . A) / length(L);
            atten = pow(cosangle, beamdistribution) / (L . L);
            atten *= smoothstep(cos(coneangle), cos(coneangle - conedeltaangle), cosangle);
            Cl = atten * intensity * lightcolor;
        }
    }
}
