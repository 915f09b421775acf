// Water surfaces drawn into the scene, the projector light volumes of the
// deferred lighting, and the post-processing passes over the screen quad:
// luminance downsampling, bright pass, bloom, sun flare and rays, the tone
// mapping of the HDR target and the final combine.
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
    float4 vLightParams[11];
};

cbuffer CBWorld : register(b4)
{
    float4x4 mWorld;
};

Texture2D txScene : register(t0);
Texture2D txWaterNormals : register(t1);
Texture2D txReflection : register(t2);
Texture2D txProjector : register(t3);
Texture2D txDepth : register(t4);
SamplerState samLinear : register(s0);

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

PSIn MeshVS(VSIn input)
{
    float4 world = mul(float4(input.pos, 1.0f), mWorld);
    PSIn output;
    output.pos = mul(world, mViewProjection);
    output.uv = input.uv;
    output.world = world.xyz;
    output.screen = output.pos;
    return output;
}

// Water meshes of their own (ponds, troughs) scroll their waves.
PSIn WaterMeshVS(VSIn input)
{
    PSIn output = MeshVS(input);
    output.uv += vLightParams[7].xy;
    return output;
}

float2 ScreenUV(float4 screen)
{
    return screen.xy / screen.w * float2(0.5f, -0.5f) + 0.5f;
}

float3 WaveNormal(float2 uv)
{
    float3 a = txWaterNormals.Sample(samLinear, uv * 4.0f + vLightParams[7].xy).xyz * 2.0f - 1.0f;
    float3 b = txWaterNormals.Sample(samLinear, uv * 7.0f - vLightParams[7].yx).xyz * 2.0f - 1.0f;
    return normalize(a + b);
}

float4 WaterPS(PSIn input) : SV_Target
{
    float3 normal = WaveNormal(input.uv);
    float2 uv = ScreenUV(input.screen) + normal.xz * 0.02f;
    float3 refracted = txScene.Sample(samLinear, uv).rgb * vLightParams[8].rgb;
    float3 reflected = txReflection.Sample(samLinear, uv).rgb;
    float fresnel = pow(1.0f - saturate(normal.y), 3.0f) * 0.5f + 0.2f;
    return float4(lerp(refracted, reflected, fresnel), 1.0f);
}

float4 WaterPSFastRender(PSIn input) : SV_Target
{
    float3 normal = WaveNormal(input.uv);
    return float4(lerp(vLightParams[8].rgb, vLightParams[4].rgb, saturate(normal.y)), 0.8f);
}

float4 WaterSimplePS(PSIn input) : SV_Target
{
    return float4(vLightParams[8].rgb, 0.8f);
}

// --- projector lights: the volume's back faces light what lies inside ---
Texture2D txProjectorDepth : register(t2);

cbuffer CBLWorld : register(b6)
{
    float4x4 mProjector;
    float3 vProjectorPosition;
    float fUnused0;
    float3 vProjectorDirection;
    float fUnused1;
    float3 vProjectorColor;
    float fUnused2;
    float fRadius;
    float fPower;
    float fCone;
    float fCosHalfCone;
};

PSIn LightVS(float3 pos : POSITION)
{
    PSIn output;
    float4 world = mul(float4(pos, 1.0f), mWorld);
    output.pos = mul(world, mViewProjection);
    output.uv = float2(0.0f, 0.0f);
    output.world = world.xyz;
    output.screen = output.pos;
    return output;
}

float4 ProjectorPS(PSIn input) : SV_Target
{
    float2 uv = ScreenUV(input.screen);
    float depth = txProjectorDepth.Sample(samLinear, uv).r;
    float3 toPoint = input.world - vProjectorPosition;
    float distanceFalloff = saturate(1.0f - length(toPoint) / fRadius) * depth;
    float cone = saturate((dot(normalize(toPoint), vProjectorDirection) - fCosHalfCone) * 8.0f);
    float4 projected = mul(float4(input.world, 1.0f), mProjector);
    float3 pattern = txProjector.Sample(samLinear, projected.xy / projected.w * 0.5f + 0.5f).rgb;
    return float4(vProjectorColor * pattern * distanceFalloff * cone * fPower, 1.0f);
}

// --- deferred lighting: the scene targets lit into the HDR target ---
Texture2D txSceneColour : register(t0);
Texture2D txSceneData : register(t1);
Texture2D txSceneDepth : register(t2);
Texture2D txOcclusion : register(t3);
Texture2D txShadowNear : register(t4);
Texture2D txShadowFar : register(t5);
SamplerComparisonState samShadow : register(s3);

cbuffer CBInvView : register(b4)
{
    float4x4 mInvViewProjection;
    float4 vFocus;
    float4 vCineABCD;
    float4 vCineEF;
};

cbuffer CBDeferredLights : register(b8)
{
    float4 vDeferredLights[64];  // per light: position and range, colour and power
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

float3 ScenePoint(float2 uv)
{
    float depth = txSceneDepth.Sample(samLinear, uv).r;
    float4 clip = float4(uv.x * 2.0f - 1.0f, 1.0f - uv.y * 2.0f, depth, 1.0f);
    float4 world = mul(clip, mInvViewProjection);
    return world.xyz / world.w;
}

float SunShadow(float3 world)
{
    float4 nearMap = mul(float4(world, 1.0f), mLightNear);
    float2 uv = nearMap.xy * float2(0.5f, -0.5f) + 0.5f;
    if (all(saturate(uv) == uv))
        return txShadowNear.SampleCmpLevelZero(samShadow, uv, nearMap.z - vLightParams[8].x);
    float4 farMap = mul(float4(world, 1.0f), mLightFar);
    uv = farMap.xy * float2(0.5f, -0.5f) + 0.5f;
    return txShadowFar.SampleCmpLevelZero(samShadow, uv, farMap.z - vLightParams[8].x);
}

float4 DeferredPS(QuadOut input) : SV_Target
{
    float4 colour = txSceneColour.Sample(samLinear, input.uv);
    float3 normal = normalize(txSceneData.Sample(samLinear, input.uv).xyz * 2.0f - 1.0f);
    float3 world = ScenePoint(input.uv);
    float sun = saturate(dot(normal, -vLightParams[0].xyz)) * SunShadow(world);
    float3 light = vLightParams[1].xyz + sun * txOcclusion.Sample(samLinear, input.uv).r;
    int count = (int)vLightParams[2].z;
    for (int i = 0; i < count; ++i)
    {
        float4 at = vDeferredLights[i * 2];
        float4 tint = vDeferredLights[i * 2 + 1];
        float3 toLight = at.xyz - world;
        float falloff = saturate(1.0f - length(toLight) / at.w);
        light += tint.rgb * tint.a * falloff * saturate(dot(normal, normalize(toLight)));
    }
    return float4(colour.rgb * light, 1.0f);
}

float4 DeferredNNPS(QuadOut input) : SV_Target
{
    return float4(txSceneData.Sample(samLinear, input.uv).xyz, 1.0f);
}

// --- post-processing passes ---
cbuffer CBBloom : register(b3)
{
    float4 vBloomOffsets[15];  // xy used
    float4 vBloomWeights[15];  // x used
};

cbuffer CBSunFlare : register(b5)
{
    float4 vSunPosition;  // screen uv in xy
    float4 vFlare;        // density, multiplier, decay, weight
    float4 vFlareColour;
    float4 vFlarePad;
};

Texture2D txSource : register(t0);
Texture2D txSecond : register(t1);
Texture2D txThird : register(t2);
Texture2D txVignette : register(t3);
SamplerState samPoint : register(s1);

static const float3 kLuminance = float3(0.2125f, 0.7154f, 0.0721f);

float Luminance(float3 colour)
{
    return dot(colour, kLuminance);
}

// The filmic curve of the tone mapping: shoulder A, linear B, angle C, toe
// D, toe numerator E and denominator F.
float3 FilmicCurve(float3 x)
{
    float A = vCineABCD.x, B = vCineABCD.y, C = vCineABCD.z, D = vCineABCD.w;
    float E = vCineEF.x, F = vCineEF.y;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

float4 DownScale2x2_Lum(QuadOut input) : SV_Target
{
    float total = 0.0f;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            total += log(Luminance(txSource.Sample(samPoint, input.uv, int2(x, y)).rgb) + 0.0001f);
    return float4(total / 4.0f, 0.0f, 0.0f, 1.0f);
}

float4 DownScale3x3(QuadOut input) : SV_Target
{
    float total = 0.0f;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            total += txSource.Sample(samPoint, input.uv, int2(x, y)).r;
    return float4(total / 9.0f, 0.0f, 0.0f, 1.0f);
}

float4 Copy(QuadOut input) : SV_Target
{
    return txSource.Sample(samPoint, input.uv);
}

float4 DownScale3x3_BrightPass(QuadOut input) : SV_Target
{
    float3 total = 0.0f;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            total += txSource.Sample(samLinear, input.uv, int2(x, y)).rgb;
    float3 colour = total / 9.0f;
    float adapted = exp(txSecond.Sample(samPoint, float2(0.5f, 0.5f)).r);
    colour = max(colour / (adapted + 0.001f) - 1.0f, 0.0f);
    return float4(colour / (1.0f + colour), 1.0f);
}

float4 Bloom(QuadOut input) : SV_Target
{
    float4 total = 0.0f;
    for (int i = 0; i < 15; ++i)
        total += vBloomWeights[i].x * txSource.Sample(samLinear, input.uv + vBloomOffsets[i].xy);
    return total;
}

float4 SunFlarePS(QuadOut input) : SV_Target
{
    float glow = saturate(1.0f - length(input.uv - vSunPosition.xy) * 4.0f);
    return float4(vFlareColour.rgb * glow * glow * vFlare.y, 1.0f);
}

float4 SunRaysPS(QuadOut input) : SV_Target
{
    float2 step = (input.uv - vSunPosition.xy) * vFlare.x / 32.0f;
    float2 uv = input.uv;
    float decay = 1.0f;
    float3 total = 0.0f;
    for (int i = 0; i < 32; ++i)
    {
        uv -= step;
        total += txSource.Sample(samLinear, uv).rgb * decay * vFlare.w;
        decay *= vFlare.z;
    }
    return float4(total, 1.0f);
}

float4 DeferredPSFastRender(QuadOut input) : SV_Target
{
    float4 colour = txSceneColour.Sample(samLinear, input.uv);
    float3 normal = normalize(txSceneData.Sample(samLinear, input.uv).xyz * 2.0f - 1.0f);
    float sun = saturate(dot(normal, -vLightParams[0].xyz));
    return float4(colour.rgb * (vLightParams[1].xyz + sun), 1.0f);
}

// The HDR target tone mapped: exposure from the adapted luminance, the
// filmic curve over the linear white, blended in by the cinematic filter,
// then desaturated.
float4 HDRPS(QuadOut input) : SV_Target
{
    float3 colour = txSource.Sample(samPoint, input.uv).rgb;
    float adapted = exp(txSecond.Sample(samPoint, float2(0.5f, 0.5f)).r);
    float3 exposed = colour * (0.18f / (adapted + 0.001f));
    float3 filmic = FilmicCurve(exposed) / FilmicCurve(vCineEF.zzz);
    float3 mapped = lerp(exposed / (1.0f + exposed), filmic, vFocus.w);
    return float4(lerp(mapped, Luminance(mapped).xxx, vFocus.x), 1.0f);
}

float4 FinalCombine(QuadOut input) : SV_Target
{
    float3 colour = txSource.Sample(samPoint, input.uv).rgb;
    colour += txSecond.Sample(samLinear, input.uv).rgb + txThird.Sample(samLinear, input.uv).rgb;
    return float4(colour * txVignette.Sample(samLinear, input.uv).rgb, 1.0f);
}
