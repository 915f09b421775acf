// Water surfaces drawn into the scene, the projector light volumes of the
// deferred lighting, and the post-processing passes over the screen quad:
// the deferred lighting, luminance downsampling, bright pass, bloom, sun
// flare and rays, the tone mapping of the HDR target and the final combine.
// Each pass reads the slots the post-processing binds for it; several
// passes use a slot for different inputs, so a slot may carry more than one
// name below.
cbuffer CBMatrices : register(b0)
{
    float4x4 mViewProjection;
    float4x4 mLightNear;
    float4x4 mLightFar;
    float3 vCameraUp;
    float fZero;
};

cbuffer CBLightParams : register(b1)
{
    float3 vSunDirection;
    float3 vSkyAmbient;
    float2 vGrassDensityTexel;
    float fDeferredLights;
    float fShadowSoftness;
    float3 vFogColour;
    float3 vCameraPosition;
    float3 vCameraForward;
    float fUnused23;  // keeps the fog at float 24
    float fFogNear;
    float fFogInverseRange;
    float fFogMax;
    float fFogCone;
    float fTreeNormalAdjustment;
    float fZero29;
    float fSkinmeshLightCoef;
    float fBloomCone;
    float fShadowBias;
    float fRainWetness;
    float fSkyBrightness;
    float fWeather;
    float fNightFactor;
    float fWorkProgress;
    float fEnvColour0;
    float fEnvColour1;
    float fEnvColour2;
    float fEnvColour3;
    float fSunRayDensity;
    float fHumidity;
};

// A water object's world matrix.
cbuffer CBWorld : register(b4)
{
    float4x4 mWorld;
};

// The water mesh's constants.
cbuffer CBWater : register(b5)
{
    float fScrollU;
    float fScrollV;
    float fLevelOffset;
    float fWorldTime;
};

// The inverse of the camera's view x projection, the depth-of-field focus
// and range, and the tone-map parameters.
cbuffer CBInvView : register(b4)
{
    float4x4 mInvViewProjection;
    float fDesaturation;
    float fFocus;
    float fRange;
    float fCinematicFilter;
    float fCineA;
    float fCineB;
    float fCineC;
    float fCineD;
    float fCineE;
    float fCineF;
    float fCineLinearWhite;
    float fFogDist;
};

// The scene passes' linear sampler (the water and the deferred lighting
// read with it); the chain's passes bind point and HDR linear sampling in
// slots 0 and 1.
SamplerState samScene : register(s0);
SamplerState samPoint : register(s0);
SamplerState samHDRLinear : register(s1);
SamplerComparisonState samShadow : register(s3);

static const float3 kLuminance = float3(0.2125f, 0.7154f, 0.0721f);

// A count from the constants for a pixel shader's loop, passed through the
// pixel's own position so that the loop does not hang on constants alone:
// lavapipe (Mesa 22.3) compiles such a shader anew with the constants folded
// in each time they change, and keeps every copy (megabytes a frame).
// SV_Position.w is always positive.
int PixelCount(float count, float4 pos)
{
    return pos.w > 0.0f ? (int)count : 0;
}

float Luminance(float3 colour)
{
    return dot(colour, kLuminance);
}

// Clip-space position to texture coordinates.
float2 ScreenUV(float4 clip)
{
    return clip.xy / clip.w * float2(0.5f, -0.5f) + 0.5f;
}

// The world position behind a pixel, from the depth buffer's value there.
float3 WorldAt(float2 uv, float depth)
{
    float4 clip = float4(uv.x * 2.0f - 1.0f, 1.0f - uv.y * 2.0f, depth, 1.0f);
    float4 world = mul(clip, mInvViewProjection);
    return world.xyz / world.w;
}

// --- water: the surfaces (already in world space) and water objects ---
Texture2D txWaterScene : register(t0);      // the post-process target
Texture2D txWaterNormal : register(t1);
Texture2D txWaterDepth : register(t2);      // the depth buffer's view
Texture2D txWaterFoamFast : register(t2);   // the foam, in fast render
TextureCube txEnvironment : register(t6);
Texture2D txWaterFoam : register(t7);
Texture2D txSimpleNormal : register(t0);    // the simple pass has the normal map alone

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct PSIn
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
    float4 screen : TEXCOORD2;
};

PSIn WaterVertex(float3 world)
{
    PSIn output;
    output.pos = mul(float4(world, 1.0f), mViewProjection);
    output.uv = world.xz * 0.05f;
    output.world = world;
    output.screen = output.pos;
    return output;
}

// The surfaces: the second water rises with its level offset.
PSIn MeshVS(VSIn input)
{
    return WaterVertex(input.pos + float3(0.0f, fLevelOffset, 0.0f));
}

PSIn WaterMeshVS(VSIn input)
{
    return WaterVertex(mul(float4(input.pos, 1.0f), mWorld).xyz);
}

// Two layers of waves scrolling across each other.
float3 WaveNormal(Texture2D normals, float2 uv)
{
    float2 scroll = float2(fScrollU, fScrollV);
    float3 a = normals.Sample(samScene, uv * 4.0f + scroll).xzy * 2.0f - 1.0f;
    float3 b = normals.Sample(samScene, uv * 7.0f - scroll.yx).xzy * 2.0f - 1.0f;
    return normalize(a + b);
}

static const float3 kWaterColour = float3(0.08f, 0.2f, 0.22f);

float4 WaterPS(PSIn input) : SV_Target
{
    float2 uv = ScreenUV(input.screen);
    // Drawn without a depth test: the scene's depth hides what stands in
    // front of the water.
    float sceneDepth = txWaterDepth.Sample(samScene, uv).r;
    clip(sceneDepth - input.screen.z / input.screen.w);
    float3 normal = WaveNormal(txWaterNormal, input.uv);
    float3 view = normalize(input.world - vCameraPosition);
    float3 refracted = txWaterScene.Sample(samScene, uv + normal.xz * 0.02f).rgb;
    float3 reflected = txEnvironment.Sample(samScene, reflect(view, normal)).rgb;
    float fresnel = pow(1.0f - saturate(dot(-view, normal)), 3.0f) * 0.6f + 0.2f;
    // Foam where the ground behind the water comes close to its surface.
    float behind = distance(WorldAt(uv, sceneDepth), input.world);
    float foam = txWaterFoam.Sample(samScene, input.uv * 8.0f).r * saturate(1.0f - behind * 2.0f);
    float3 colour = lerp(lerp(refracted, kWaterColour, 0.3f), reflected, fresnel);
    return float4(lerp(colour, float3(1.0f, 1.0f, 1.0f), foam), 1.0f);
}

float4 WaterPSFastRender(PSIn input) : SV_Target
{
    float3 normal = WaveNormal(txWaterNormal, input.uv);
    float3 view = normalize(input.world - vCameraPosition);
    float3 reflected = txEnvironment.Sample(samScene, reflect(view, normal)).rgb;
    float foam = txWaterFoamFast.Sample(samScene, input.uv * 8.0f).r * 0.2f;
    return float4(lerp(kWaterColour, reflected, 0.4f) + foam, 0.8f);
}

float4 WaterSimplePS(PSIn input) : SV_Target
{
    float3 normal = WaveNormal(txSimpleNormal, input.uv);
    return float4(kWaterColour * (0.6f + 0.4f * normal.y), 1.0f);
}

// --- deferred lighting: the scene targets lit into the HDR target ---
Texture2D txSceneColour : register(t0);
Texture2D txSceneData : register(t1);  // the normal, and the object's own light in alpha
Texture2D txSceneDepth : register(t2);
Texture2D txOcclusion : register(t3);
Texture2D txShadowNear : register(t4);
Texture2D txShadowFar : register(t5);
Texture2D txCloudShadows : register(t7);

struct DeferredLight
{
    float3 vPosition;
    float fRange;
    float3 vColour;
    float fPower;
};

cbuffer CBDeferredLights : register(b8)
{
    DeferredLight vLights[32];
};

// The quad's corners carry the environment probe's light along the six
// axes (its most blurred level), for the deferred lighting's sky light: one
// read per corner instead of one per pixel. Other passes leave them.
struct QuadOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    nointerpolation float3 skyRight : TEXCOORD1;
    nointerpolation float3 skyLeft : TEXCOORD2;
    nointerpolation float3 skyUp : TEXCOORD3;
    nointerpolation float3 skyDown : TEXCOORD4;
    nointerpolation float3 skyFront : TEXCOORD5;
    nointerpolation float3 skyBack : TEXCOORD6;
};

float3 ProbeAlong(float3 axis)
{
    return txEnvironment.SampleLevel(samScene, axis, 8.0f).rgb;
}

QuadOut QuadVS(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    QuadOut output;
    output.pos = pos;
    output.uv = uv;
    output.skyRight = ProbeAlong(float3(1.0f, 0.0f, 0.0f));
    output.skyLeft = ProbeAlong(float3(-1.0f, 0.0f, 0.0f));
    output.skyUp = ProbeAlong(float3(0.0f, 1.0f, 0.0f));
    output.skyDown = ProbeAlong(float3(0.0f, -1.0f, 0.0f));
    output.skyFront = ProbeAlong(float3(0.0f, 0.0f, 1.0f));
    output.skyBack = ProbeAlong(float3(0.0f, 0.0f, -1.0f));
    return output;
}

// The probe's light around a normal, from the six axes.
float3 SkyAround(QuadOut input, float3 normal)
{
    float3 weight = normal * normal;
    return weight.x * (normal.x > 0.0f ? input.skyRight : input.skyLeft) +
           weight.y * (normal.y > 0.0f ? input.skyUp : input.skyDown) +
           weight.z * (normal.z > 0.0f ? input.skyFront : input.skyBack);
}

// Four comparison taps of a cascade (each filtered over 2 x 2 texels) on a
// rotated grid spread over the softness, in texels: the softness widens the
// shadow's edge and never thins the shadow (quality 3 has the smallest, the
// sharpest edge).
static const float2 kShadowTaps[4] = {float2(-1.0f, -0.33f), float2(0.33f, -1.0f), float2(1.0f, 0.33f),
                                      float2(-0.33f, 1.0f)};

float ShadowTaps(Texture2D map, float2 uv, float depth)
{
    float width, height;
    map.GetDimensions(width, height);
    float2 spread = fShadowSoftness * 1.5f / float2(width, height);
    float lit = 0.0f;
    [unroll] for (int i = 0; i < 4; ++i)
        lit += map.SampleCmpLevelZero(samShadow, uv + kShadowTaps[i] * spread, depth);
    return lit * 0.25f;
}

// The near cascade where it covers the point, else the far one; the bias
// and the softness come with the shadow quality. Outside both the sun
// shines.
float SunShadow(float3 world)
{
    float4 nearMap = mul(float4(world, 1.0f), mLightNear);
    float2 uv = nearMap.xy * float2(0.5f, -0.5f) + 0.5f;
    float lit = 1.0f;
    if (all(saturate(uv) == uv) && nearMap.z < 1.0f)
    {
        lit = ShadowTaps(txShadowNear, uv, nearMap.z - fShadowBias);
    }
    else
    {
        float4 farMap = mul(float4(world, 1.0f), mLightFar);
        uv = farMap.xy * float2(0.5f, -0.5f) + 0.5f;
        if (all(saturate(uv) == uv) && farMap.z < 1.0f)
            lit = ShadowTaps(txShadowFar, uv, farMap.z - fShadowBias * 4.0f);
    }
    return lit;
}

// The fog over a point at a distance from the camera.
float3 Fogged(float3 colour, float distanceToCamera)
{
    float fog = saturate((distanceToCamera - fFogNear) * fFogInverseRange) * fFogMax;
    return lerp(colour, vFogColour, fog);
}

// A scene pixel lit by the sun with its shadow and the clouds' shade, the
// sky's light from the environment probe around its normal and the sky's
// ambient light, both under the ambient occlusion, its own light level and
// the nearest point lights, then fogged.
float3 LitScene(QuadOut input, bool withShadows)
{
    int3 texel = int3(input.pos.xy, 0);
    float3 albedo = txSceneColour.Load(texel).rgb;
    float4 data = txSceneData.Load(texel);
    float depth = txSceneDepth.Load(texel).r;
    float3 normal = normalize(data.xyz * 2.0f - 1.0f);
    float3 world = WorldAt(input.uv, depth);
    float shade = withShadows ? SunShadow(world) : 1.0f;
    shade *= lerp(1.0f, txCloudShadows.SampleLevel(samScene, world.xz * 0.002f, 0).r, 0.3f);
    float sun = saturate(dot(normal, -vSunDirection)) * (1.0f - fNightFactor) * shade;
    // Sampled, not loaded by texel: with the occlusion off a small white
    // texture stands in, and a load outside it would read 0 (no ambient).
    float occlusion = txOcclusion.SampleLevel(samScene, input.uv, 0).r;
    float3 sky = SkyAround(input, normal);
    float3 light = sun + (vSkyAmbient * 0.2f + sky * 0.3f) * occlusion + data.a;
    // Tested at its end: a software rasterizer runs a loop's body once more
    // than its pixels ask for before it sees that none goes on, so a test at
    // the top costs a whole light in vain. Without lights the one turn adds
    // nothing (the choice drops what a light of range 0 would give).
    int count = PixelCount(min(fDeferredLights, 32.0f), input.pos);
    int i = 0;
    [loop] do
    {
        float3 toLight = vLights[i].vPosition - world;
        float falloff = saturate(1.0f - length(toLight) / vLights[i].fRange);
        float3 added = vLights[i].vColour * vLights[i].fPower * falloff * falloff * saturate(dot(normal, normalize(toLight)));
        light += i < count ? added : 0.0f;
    } while (++i < count);
    return Fogged(albedo * light, distance(world, vCameraPosition));
}

float4 DeferredPS(QuadOut input) : SV_Target
{
    return float4(LitScene(input, true), 1.0f);
}

// The reduced path lights straight into the back buffer: the same light,
// then a plain curve for the screen.
float4 DeferredPSFastRender(QuadOut input) : SV_Target
{
    float3 colour = LitScene(input, true);
    return float4(colour / (1.0f + colour) * 1.6f, 1.0f);
}

float4 DeferredNNPS(QuadOut input) : SV_Target
{
    return float4(txSceneData.Load(int3(input.pos.xy, 0)).xyz, 1.0f);
}

// --- projector lights: the volume's faces light the scene inside it ---
Texture2D txProjector : register(t3);

cbuffer CBLWorld : register(b6)
{
    float4x4 mProjectorWorld;
    float3 vProjectorPosition;
    float fUnused0;
    float3 vProjectorDirection;
    float fUnused1;
    float3 vProjectorColour;  // times its power
    float fUnused2;
    float fProjectorRadius;
    float fProjectorPower;
    float fProjectorCone;
    float fProjectorCosHalfCone;
};

cbuffer CBProjMatrices : register(b7)
{
    float4x4 mProjectorViewProjection;
    float4x4 mProjectorView;
};

struct VolumeOut
{
    float4 pos : SV_Position;
    float4 screen : TEXCOORD0;
};

// The light cube scaled and placed by the projector's world matrix.
VolumeOut LightVS(float4 pos : POSITION)
{
    VolumeOut output;
    output.pos = mul(mul(float4(pos.xyz, 1.0f), mProjectorWorld), mViewProjection);
    output.screen = output.pos;
    return output;
}

// The scene point behind the pixel, seen from the projector: its pattern
// where it falls inside the cone, by distance and the surface's angle.
float4 ProjectorPS(VolumeOut input) : SV_Target
{
    int3 texel = int3(input.pos.xy, 0);
    float2 uv = ScreenUV(input.screen);
    float3 world = WorldAt(uv, txSceneDepth.Load(texel).r);
    float3 toPoint = world - vProjectorPosition;
    float3 direction = normalize(toPoint);
    float4 projected = mul(float4(world, 1.0f), mProjectorViewProjection);
    float2 patternUV = ScreenUV(projected);
    if (projected.w <= 0.0f || any(saturate(patternUV) != patternUV))
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    float falloff = saturate(1.0f - length(toPoint) / fProjectorRadius);
    float cone = saturate((dot(direction, vProjectorDirection) - fProjectorCosHalfCone) * 8.0f);
    float3 normal = normalize(txSceneData.Load(texel).xyz * 2.0f - 1.0f);
    float facing = saturate(dot(normal, -direction));
    float3 pattern = txProjector.Sample(samScene, patternUV).rgb;
    float3 colour = txSceneColour.Load(texel).rgb;
    return float4(colour * vProjectorColour * pattern * falloff * cone * facing, 1.0f);
}

// --- post-processing passes ---
cbuffer CBSunFlare : register(b2)
{
    float2 vSunPosition;  // screen uv
    float fSunZero;
    float fSunOne;
    float3 vSkyLight;
    float fSkyLightZero;
    float fSampleCount;
    float fExposure;
    float fSunDistance;
    float fDecay;
    float fWeight;
    float fFlare;
    float fSampleStep;
    float fGamma;
};

cbuffer CBBloom : register(b3)
{
    float4 vBloomOffsets[15];  // xy used
    float4 vBloomWeights[15];
};

Texture2D txSource : register(t0);
Texture2D txLuminance : register(t1);    // the 1 x 1 level of the luminance chain
Texture2D txSunRaysLum : register(t1);   // the luminance's sun rays
Texture2D txSunRaysHDR : register(t2);   // the tone mapping's sun rays
Texture2D txBloom : register(t1);
Texture2D txVignette : register(t2);
Texture2D txSunRays : register(t3);
Texture2D txDepth : register(t4);
Texture2D txBlurred : register(t5);
Texture2D txDistortion : register(t7);   // the effects' distortion normals

// The log of the average luminance the picture is exposed for.
float AdaptedLuminance()
{
    return exp(txLuminance.Load(int3(0, 0, 0)).r);
}

// Four bilinear taps over the footprint of one texel of the 81 x 81 level:
// the average log luminance of the HDR picture with its sun rays.
float4 DownScale2x2_Lum(QuadOut input) : SV_Target
{
    static const float2 kTaps[4] = {float2(-0.25f, -0.25f), float2(0.25f, -0.25f), float2(-0.25f, 0.25f),
                                    float2(0.25f, 0.25f)};
    float total = 0.0f;
    [unroll] for (int i = 0; i < 4; ++i)
    {
        float2 uv = input.uv + kTaps[i] / 81.0f;
        float3 colour = txSource.SampleLevel(samHDRLinear, uv, 0).rgb + txSunRaysLum.SampleLevel(samHDRLinear, uv, 0).rgb;
        total += log(Luminance(colour) + 0.0001f);
    }
    return float4(total / 4.0f, 0.0f, 0.0f, 1.0f);
}

// The average of the 3 x 3 texels of the level above that one texel covers.
float4 DownScale3x3(QuadOut input) : SV_Target
{
    int3 corner = int3(int2(input.pos.xy) * 3, 0);
    float total = 0.0f;
    [unroll] for (int y = 0; y < 3; ++y)
        [unroll] for (int x = 0; x < 3; ++x)
            total += txSource.Load(corner + int3(x, y, 0)).r;
    return float4(total / 9.0f, 0.0f, 0.0f, 1.0f);
}

// Both deferred targets at once take the picture.
struct CopyOut
{
    float4 colour : SV_Target0;
    float4 second : SV_Target1;
};

CopyOut Copy(QuadOut input)
{
    CopyOut output;
    output.colour = txSource.SampleLevel(samPoint, input.uv, 0);
    output.second = output.colour;
    return output;
}

// What stands above the threshold of the picture, against the luminance it
// was exposed for: the brighter the scene, the higher the threshold.
float4 DownScale3x3_BrightPass(QuadOut input) : SV_Target
{
    static const float2 kTaps[4] = {float2(-0.5f, -0.5f), float2(0.5f, -0.5f), float2(-0.5f, 0.5f),
                                    float2(0.5f, 0.5f)};
    float width, height;
    txSource.GetDimensions(width, height);
    float2 texel = 1.0f / float2(width, height);
    float3 colour = 0.0f;
    [unroll] for (int i = 0; i < 4; ++i)
        colour += txSource.SampleLevel(samPoint, input.uv + kTaps[i] * texel * 2.0f, 0).rgb * 0.25f;
    float threshold = 0.7f + 0.1f * saturate(AdaptedLuminance());
    return float4(max(colour - threshold, 0.0f) / (1.0f - threshold), 1.0f);
}

// Two neighbouring taps of the Gaussian read as one linear sample between
// them, weighted by both.
float3 TapPair(float2 uv, int a, int b)
{
    float wa = vBloomWeights[a].x, wb = vBloomWeights[b].x;
    float2 offset = (vBloomOffsets[a].xy * wa + vBloomOffsets[b].xy * wb) / max(wa + wb, 1e-8f);
    return (wa + wb) * txSource.SampleLevel(samHDRLinear, uv + offset, 0).rgb;
}

// The 15 taps of the Gaussian along the pass's direction: the centre, and
// on each side the pairs 1-2, 3-4, 5-6 and the last tap alone, so nine
// samples of the linear sampler read all fifteen texels.
float4 Bloom(QuadOut input) : SV_Target
{
    float3 total = vBloomWeights[0].rgb * txSource.SampleLevel(samHDRLinear, input.uv + vBloomOffsets[0].xy, 0).rgb;
    [unroll] for (int side = 0; side < 2; ++side)
    {
        int first = 1 + side * 7;
        [unroll] for (int pair = 0; pair < 3; ++pair)
            total += TapPair(input.uv, first + pair * 2, first + pair * 2 + 1);
        total += vBloomWeights[first + 6].rgb * txSource.SampleLevel(samHDRLinear, input.uv + vBloomOffsets[first + 6].xy, 0).rgb;
    }
    return float4(total, 1.0f);
}

// How much open sky (far depth) lies between a pixel and the sun on the
// screen, summed in fSampleCount decaying steps.
float SkyTowardsSun(float2 uv, float4 pos)
{
    float2 step = (uv - vSunPosition) * fSunRayDensity * fSampleStep;
    float decay = 1.0f;
    float total = 0.0f;
    int samples = PixelCount(fSampleCount, pos);
    for (int i = 0; i < samples; ++i)
    {
        uv -= step;
        total += (txSceneDepth.SampleLevel(samPoint, uv, 0).r >= 0.9999f ? 1.0f : 0.0f) * decay * fWeight;
        decay *= fDecay;
    }
    return total * fExposure;
}

// Outdoors: the sun's glow and the rays the open sky sends past the scene.
float4 SunFlarePS(QuadOut input) : SV_Target
{
    float glow = saturate(1.0f - length((input.uv - vSunPosition) * float2(1.0f, 0.6f)) * 3.0f);
    float3 rays = vSkyLight * SkyTowardsSun(input.uv, input.pos);
    return float4((rays + vSkyLight * glow * glow * 0.5f) * fFlare, 1.0f);
}

// Inside a building: the light of the openings streams into the room.
float4 SunRaysPS(QuadOut input) : SV_Target
{
    float2 step = (input.uv - vSunPosition) * fSunRayDensity * fSampleStep;
    float2 uv = input.uv;
    float decay = 1.0f;
    float3 total = 0.0f;
    int samples = PixelCount(fSampleCount, input.pos);
    for (int i = 0; i < samples; ++i)
    {
        uv -= step;
        float open = txSceneDepth.SampleLevel(samPoint, uv, 0).r >= 0.9999f ? 1.0f : 0.0f;
        total += txSceneColour.SampleLevel(samHDRLinear, uv, 0).rgb * open * decay * fWeight;
        decay *= fDecay;
    }
    return float4(total * fExposure * fFlare, 1.0f);
}

// The filmic curve of the tone mapping: shoulder A, linear B, angle C, toe
// D, toe numerator E and denominator F.
float3 FilmicCurve(float3 x)
{
    return ((x * (fCineA * x + fCineC * fCineB) + fCineD * fCineE) / (x * (fCineA * x + fCineB) + fCineD * fCineF)) -
           fCineE / fCineF;
}

// The HDR picture with its sun rays, exposed for the measured luminance,
// through the filmic curve with its linear white (blended in by the
// cinematic filter over a plain curve), desaturated, then the gamma.
float4 HDRPS(QuadOut input) : SV_Target
{
    float3 colour = txSource.Load(int3(input.pos.xy, 0)).rgb + txSunRaysHDR.SampleLevel(samHDRLinear, input.uv, 0).rgb;
    // Below a luminance of 1 the eye adapts only by the square root, and no
    // further than to a sixth of it, so a night stays darker than the day
    // and its lamps are not blown out (a full adaptation exposed a night
    // brighter than noon).
    float adapted = clamp(AdaptedLuminance(), 0.16f, 4.0f);
    float exposure = 0.5f / (adapted < 1.0f ? sqrt(adapted) : adapted);
    float3 exposed = colour * exposure;
    float white = max(fCineLinearWhite, 0.01f) * 2.0f;
    float3 filmic = FilmicCurve(exposed) / FilmicCurve(white.xxx);
    float3 plain = exposed / (1.0f + exposed) * (1.0f + 1.0f / white);
    float3 mapped = lerp(plain, filmic, fCinematicFilter);
    mapped = lerp(mapped, Luminance(mapped).xxx, saturate(fDesaturation));
    return float4(pow(saturate(mapped), 1.0f / max(fGamma, 0.01f)), 1.0f);
}

// The picture, sharp at the focus and blurred away from it and bent by the
// effects' distortion, with the bloom and the sun rays over it, under the
// vignette.
float4 FinalCombine(QuadOut input) : SV_Target
{
    float2 bend = (txDistortion.SampleLevel(samHDRLinear, input.uv, 0).xy * 2.0f - 1.0f) * 0.01f;
    float2 uv = input.uv + bend;
    float3 sharp = txSource.SampleLevel(samHDRLinear, uv, 0).rgb;
    float3 blurred = txBlurred.SampleLevel(samHDRLinear, uv, 0).rgb;
    float3 world = WorldAt(input.uv, txDepth.SampleLevel(samPoint, input.uv, 0).r);
    float blur = saturate(abs(distance(world, vCameraPosition) - fFocus) / max(fRange, 0.001f));
    float3 colour = lerp(sharp, blurred, blur);
    colour += txBloom.SampleLevel(samHDRLinear, input.uv, 0).rgb * 0.35f;
    colour += txSunRays.SampleLevel(samHDRLinear, input.uv, 0).rgb * 0.5f;
    float4 vignette = txVignette.SampleLevel(samHDRLinear, input.uv, 0);
    return float4(lerp(saturate(colour), vignette.rgb, vignette.a), 1.0f);
}
