// Placed objects (plants streamed in by the instanced-object manager): the
// deferred pass with alpha test and the object's fade.
cbuffer CBMatrices : register(b0)
{
    float4x4 mViewProjection;
    float4x4 mLightNear;
    float4x4 mLightFar;
    float3 vCameraUp;
    float fZero;
};

cbuffer CBMovementParams : register(b3)
{
    float4 vMovement;
};

cbuffer CBWorld : register(b4)
{
    float4x4 mWorld;
};

cbuffer CBTStep : register(b10)
{
    float4 vFade;
};

Texture2D txDiffuse : register(t0);
SamplerState samLinear : register(s0);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float3 uv : TEXCOORD0;
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct PSOut
{
    float4 color : SV_Target0;
    float4 data : SV_Target1;
};

PSIn OMVS(VSIn input)
{
    float phase = vMovement.y + input.pos.x * 0.5f;
    float3 pos = input.pos + float3(sin(phase), 0.0f, 0.0f) * vMovement.x * input.uv.z;
    PSIn output;
    output.pos = mul(mul(float4(pos, 1.0f), mWorld), mViewProjection);
    output.normal = normalize(mul(input.normal, (float3x3)mWorld));
    output.uv = input.uv.xy;
    return output;
}

PSOut OMPS(PSIn input)
{
    float4 albedo = txDiffuse.Sample(samLinear, input.uv);
    clip(albedo.a * vFade.x - 0.5f);
    PSOut output;
    output.color = float4(albedo.rgb, 1.0f);
    output.data = float4(normalize(input.normal) * 0.5f + 0.5f, input.pos.z);
    return output;
}
