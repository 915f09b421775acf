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
    float fFocus;
    float fRange;
    float fCinematicFilter;
    float fDesaturation;
    float fCineA;
    float fCineB;
    float fCineC;
    float fCineD;
    float fCineE;
    float fCineF;
    float fCineLinearWhite;
    float fAOPower;
};

// The scene passes' linear sampler; the chain's passes bind point and HDR
// linear sampling in slots 0 and 1.
SamplerState samScene : register(s0);
SamplerState samPoint : register(s0);
SamplerState samHDRLinear : register(s1);
SamplerComparisonState samShadow : register(s3);

static const float3 kLuminance = float3(0.2125f, 0.7154f, 0.0721f);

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
    float3 normal = WaveNormal(txWaterNormal, input.uv);
    float2 uv = ScreenUV(input.screen);
    float3 view = normalize(input.world - vCameraPosition);
    float3 refracted = txWaterScene.Sample(samScene, uv + normal.xz * 0.02f).rgb;
    float3 reflected = txEnvironment.Sample(samScene, reflect(view, normal)).rgb;
    float fresnel = pow(1.0f - saturate(dot(-view, normal)), 3.0f) * 0.6f + 0.2f;
    // Foam where the ground behind the water comes close to its surface.
    float behind = distance(WorldAt(uv, txWaterDepth.Sample(samScene, uv).r), input.world);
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
    return float4(kWaterColour * (0.6f + 0.4f * normal.y) + vSkyAmbient * 0.1f, 1.0f);
}

// --- deferred lighting: the scene targets lit into the HDR target ---
Texture2D txSceneColour : register(t0);
Texture2D txSceneData : register(t1);  // the normal, and the depth in alpha
Texture2D txSceneDepth : register(t2);
Texture2D txOcclusion : register(t3);
Texture2D txShadowNear : register(t4);
Texture2D txShadowFar : register(t5);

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

struct QuadOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

QuadOut QuadVS(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    QuadOut output;
    output.pos = pos;
    output.uv = uv;
    return output;
}

// The near cascade where it covers the point, else the far one; the bias
// and the softness come with the shadow quality.
float SunShadow(float3 world)
{
    float4 nearMap = mul(float4(world, 1.0f), mLightNear);
    float2 uv = nearMap.xy * float2(0.5f, -0.5f) + 0.5f;
    float lit;
    if (all(saturate(uv) == uv))
    {
        lit = txShadowNear.SampleCmpLevelZero(samShadow, uv, nearMap.z - fShadowBias);
    }
    else
    {
        float4 farMap = mul(float4(world, 1.0f), mLightFar);
        uv = farMap.xy * float2(0.5f, -0.5f) + 0.5f;
        lit = txShadowFar.SampleCmpLevelZero(samShadow, uv, farMap.z - fShadowBias);
    }
    return lerp(1.0f, lit, fShadowSoftness);
}

// The fog over a point at a distance from the camera.
float3 Fogged(float3 colour, float distanceToCamera)
{
    float fog = saturate((distanceToCamera - fFogNear) * fFogInverseRange) * fFogMax;
    return lerp(colour, vFogColour, fog);
}

// A scene pixel lit by the sun with its shadow, the sky's ambient light
// with the ambient occlusion, and the nearest point lights, then fogged.
float3 LitScene(float2 uv)
{
    float4 colour = txSceneColour.Sample(samScene, uv);
    float3 normal = normalize(txSceneData.Sample(samScene, uv).xyz * 2.0f - 1.0f);
    float3 world = WorldAt(uv, txSceneDepth.Sample(samScene, uv).r);
    float sun = saturate(dot(normal, -vSunDirection)) * (1.0f - fNightFactor) * SunShadow(world);
    float occlusion = pow(saturate(txOcclusion.Sample(samScene, uv).r), fAOPower);
    float3 light = sun + vSkyAmbient * 0.35f * occlusion;
    int count = min((int)fDeferredLights, 32);
    for (int i = 0; i < count; ++i)
    {
        float3 toLight = vLights[i].vPosition - world;
        float falloff = saturate(1.0f - length(toLight) / vLights[i].fRange);
        light += vLights[i].vColour * vLights[i].fPower * falloff * saturate(dot(normal, normalize(toLight)));
    }
    return Fogged(colour.rgb * light, distance(world, vCameraPosition));
}

float4 DeferredPS(QuadOut input) : SV_Target
{
    return float4(LitScene(input.uv), 1.0f);
}

float4 DeferredPSFastRender(QuadOut input) : SV_Target
{
    return float4(LitScene(input.uv), 1.0f);
}

float4 DeferredNNPS(QuadOut input) : SV_Target
{
    return float4(txSceneData.Sample(samScene, input.uv).xyz, 1.0f);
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
    float2 uv = ScreenUV(input.screen);
    float3 world = WorldAt(uv, txSceneDepth.Sample(samScene, uv).r);
    float3 toPoint = world - vProjectorPosition;
    float3 direction = normalize(toPoint);
    float4 projected = mul(float4(world, 1.0f), mProjectorViewProjection);
    float2 patternUV = ScreenUV(projected);
    if (projected.w <= 0.0f || any(saturate(patternUV) != patternUV))
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    float falloff = saturate(1.0f - length(toPoint) / fProjectorRadius);
    float cone = saturate((dot(direction, vProjectorDirection) - fProjectorCosHalfCone) * 8.0f);
    float3 normal = normalize(txSceneData.Sample(samScene, uv).xyz * 2.0f - 1.0f);
    float facing = saturate(dot(normal, -direction));
    float3 pattern = txProjector.Sample(samScene, patternUV).rgb;
    float3 colour = txSceneColour.Sample(samScene, uv).rgb;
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
Texture2D txSunRaysHDR : register(t2);   // the tone mapping's sun rays
Texture2D txBloom : register(t1);
Texture2D txVignette : register(t2);
Texture2D txSunRays : register(t3);
Texture2D txDepth : register(t4);
Texture2D txBlurred : register(t5);
Texture2D txEffects : register(t7);

// One texel of the source: the taps step by it (a sample's own texel
// offset must be a constant).
float2 SourceTexel()
{
    float width, height;
    txSource.GetDimensions(width, height);
    return 1.0f / float2(width, height);
}

float4 DownScale2x2_Lum(QuadOut input) : SV_Target
{
    float2 texel = SourceTexel();
    float total = 0.0f;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            total += log(Luminance(txSource.Sample(samPoint, input.uv + float2(x, y) * texel).rgb) + 0.0001f);
    return float4(total / 4.0f, 0.0f, 0.0f, 1.0f);
}

float4 DownScale3x3(QuadOut input) : SV_Target
{
    float2 texel = SourceTexel();
    float total = 0.0f;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            total += txSource.Sample(samPoint, input.uv + float2(x, y) * texel).r;
    return float4(total / 9.0f, 0.0f, 0.0f, 1.0f);
}

float4 Copy(QuadOut input) : SV_Target
{
    return txSource.Sample(samPoint, input.uv);
}

// What is brighter than the adapted luminance.
float4 DownScale3x3_BrightPass(QuadOut input) : SV_Target
{
    float2 texel = SourceTexel();
    float3 total = 0.0f;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            total += txSource.Sample(samPoint, input.uv + float2(x, y) * texel).rgb;
    float3 colour = total / 9.0f;
    float adapted = exp(txLuminance.Sample(samPoint, float2(0.5f, 0.5f)).r);
    colour = max(colour / (adapted + 0.001f) - 1.0f, 0.0f);
    return float4(colour / (1.0f + colour), 1.0f);
}

float4 Bloom(QuadOut input) : SV_Target
{
    float4 total = 0.0f;
    for (int i = 0; i < 15; ++i)
        total += vBloomWeights[i] * txSource.Sample(samHDRLinear, input.uv + vBloomOffsets[i].xy);
    return total;
}

// How much sky (far depth) lies between a pixel and the sun on the screen,
// summed in fSampleCount decaying steps.
float SkyTowardsSun(float2 uv)
{
    float2 step = (uv - vSunPosition) * fSunRayDensity * fSampleStep;
    float decay = 1.0f;
    float total = 0.0f;
    for (int i = 0; i < (int)fSampleCount; ++i)
    {
        uv -= step;
        total += (txSceneDepth.Sample(samPoint, uv).r >= 0.9999f ? 1.0f : 0.0f) * decay * fWeight;
        decay *= fDecay;
    }
    return total * fExposure;
}

float4 SunFlarePS(QuadOut input) : SV_Target
{
    float glow = saturate(1.0f - length(input.uv - vSunPosition) * 4.0f);
    float3 rays = vSkyLight * SkyTowardsSun(input.uv);
    return float4((rays + vSkyLight * glow * glow) * fFlare, 1.0f);
}

// Inside a building: the light of the openings streams into the room.
float4 SunRaysPS(QuadOut input) : SV_Target
{
    float2 step = (input.uv - vSunPosition) * fSunRayDensity * fSampleStep;
    float2 uv = input.uv;
    float decay = 1.0f;
    float3 total = 0.0f;
    for (int i = 0; i < (int)fSampleCount; ++i)
    {
        uv -= step;
        total += txSceneColour.Sample(samHDRLinear, uv).rgb * decay * fWeight;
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

// The HDR target with the sun rays, exposed by the adapted luminance, the
// filmic curve over the linear white blended in by the cinematic filter,
// desaturated, then the gamma.
float4 HDRPS(QuadOut input) : SV_Target
{
    float3 colour = txSource.Sample(samPoint, input.uv).rgb + txSunRaysHDR.Sample(samHDRLinear, input.uv).rgb;
    float adapted = exp(txLuminance.Sample(samPoint, float2(0.5f, 0.5f)).r);
    float3 exposed = colour * (0.18f / (adapted + 0.001f));
    float3 filmic = FilmicCurve(exposed) / FilmicCurve(fCineLinearWhite.xxx);
    float3 mapped = lerp(exposed / (1.0f + exposed), filmic, fCinematicFilter);
    mapped = lerp(mapped, Luminance(mapped).xxx, fDesaturation);
    return float4(pow(saturate(mapped), 1.0f / max(fGamma, 0.01f)), 1.0f);
}

// The scene, sharp at the focus and blurred away from it, with the bloom
// and the sun rays over it, the effects drawn on top, under the vignette.
float4 FinalCombine(QuadOut input) : SV_Target
{
    float3 sharp = txSource.Sample(samPoint, input.uv).rgb;
    float3 blurred = txBlurred.Sample(samHDRLinear, input.uv).rgb;
    float3 world = WorldAt(input.uv, txDepth.Sample(samPoint, input.uv).r);
    float blur = saturate(abs(distance(world, vCameraPosition) - fFocus) / max(fRange, 0.001f));
    float3 colour = lerp(sharp, blurred, blur);
    colour += txBloom.Sample(samHDRLinear, input.uv).rgb;
    colour += txSunRays.Sample(samHDRLinear, input.uv).rgb * fFlare;
    float4 effects = txEffects.Sample(samHDRLinear, input.uv);
    colour = lerp(colour, effects.rgb, effects.a);
    return float4(colour * txVignette.Sample(samHDRLinear, input.uv).rgb, 1.0f);
}
