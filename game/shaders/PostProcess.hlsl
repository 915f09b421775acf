// Water surfaces drawn into the scene, and the projector light volumes of
// the deferred lighting. (The post-processing chain's own entry points are
// added with it.)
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
