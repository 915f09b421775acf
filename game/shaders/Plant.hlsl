// Far placed objects drawn as sprites by the instanced-object manager: quads
// already in world space, each corner with its facing vector and the slice
// of the sprite texture array it shows; the deferred pass with alpha test.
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

cbuffer CBMovementParams : register(b3)
{
    float4 vMovement;
};

Texture2DArray txSprites : register(t4);
SamplerState samLinear : register(s0);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float3 uv : TEXCOORD0;  // u, v and the slice
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float3 uv : TEXCOORD0;
};

struct PSOut
{
    float4 color : SV_Target0;
    float4 data : SV_Target1;
};

PSIn OMVS(VSIn input)
{
    PSIn output;
    float phase = vMovement.y + input.pos.x * 0.5f;
    float sway = input.uv.y < 0.5f ? sin(phase) * vMovement.x : 0.0f;  // the top edge only
    output.pos = mul(float4(input.pos + float3(sway, 0.0f, 0.0f), 1.0f), mViewProjection);
    output.normal = input.normal;
    output.uv = input.uv;
    return output;
}

PSOut OMPS(PSIn input)
{
    float4 albedo = txSprites.Sample(samLinear, input.uv);
    clip(albedo.a - 0.5f);
    PSOut output;
    float light = saturate(dot(normalize(input.normal), -normalize(vLightParams[0].xyz))) * vLightParams[1].x +
                  vLightParams[1].y;
    output.color = float4(albedo.rgb * light, 1.0f);
    output.data = float4(normalize(input.normal) * 0.5f + 0.5f, input.pos.z);
    return output;
}
